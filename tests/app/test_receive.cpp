#include "app/statustext.h"
#include "port/linuxserialdevice.h"
#include "receive/readpane.h"
#include "receive/trafficlog.h"
#include "support/appformfixture.h"
#include "support/files.h"
#include "support/pseudoterminal.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <poll.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A disk under the log that holds every append until it is released, then writes it as the
// real one does. Shared with the log's thread, which may outlive the window.
struct HeldDisk {
    std::mutex mutex;
    std::condition_variable released;
    bool open = false;

    void release() {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        released.notify_all();
    }
    static TrafficLogWriter::AppendFunction appendThrough(std::shared_ptr<HeldDisk> disk) {
        return [disk](const QString& directory, const QDate& date, const QString& kind,
                      const QByteArray& bytes, TrafficLogFormat format) {
            std::unique_lock lock(disk->mutex);
            disk->released.wait(lock, [&] { return disk->open; });
            return appendTrafficLog(directory, date, kind, bytes, format);
        };
    }
};

class ReceiveWindow : public AppFormFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.isValid());
        TAppForm& f = createForm();
        // The reader's clock stands still: bytes are stamped with the window's clock as it
        // was when the window took them, which the tests set.
        f.readerOptions.now = [] { return PortReader::Clock::time_point(); };
        f.ComboBox1->setEditText(pty.slavePath());
        f.ButtonConnect->click();
        ASSERT_TRUE(f.PortConnected);
    }

    PortReader& reader() const { return *form->portSession().reader(); }

    // Waits on the window's thread, handling no events (as a window busy with a long task
    // would), until `done`.
    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 5000) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!done() && !deadline.hasExpired())
            QThread::msleep(1);
        return done();
    }

    // Waits while the window runs its events until `done`.
    static bool processEventsUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    // Sends `bytes` from the other end, as fast as the pair takes them, and runs read ticks
    // until the window has taken them all from the reader.
    void receive(const QByteArray& bytes) {
        const qsizetype want = form->PendingReceived.size() + bytes.size();
        qsizetype sent = 0;
        const QDeadlineTimer deadline(5000);
        while (form->PendingReceived.size() < want && !deadline.hasExpired()) {
            sent += pty.writeSome(QByteArrayView(bytes).sliced(sent));
            QThread::msleep(1);
            form->TimerReadPortTimer();
        }
        ASSERT_EQ(form->PendingReceived.size(), want);
    }

    void startLogging() {
        form->ButtonLogClick();
        form->EditLogDir->setText(logDir);
    }

    // The incoming log once everything queued for it is written.
    QByteArray incomingLog() const {
        EXPECT_TRUE(form->waitLogWritten(QDeadlineTimer(10s)));
        QFile file(trafficLogPath(logDir, QDate(2026, 3, 1), "incoming"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    PseudoTerminal pty;
    QString logDir = tmp.filePath("logs");
};

TEST_F(ReceiveWindow, EditFindOpensTheFindBarOverThePane) {
    EXPECT_FALSE(form->Memo1->isFindBarVisible());
    EXPECT_EQ(form->Find1->shortcut(), QKeySequence(QKeySequence::Find));
    form->Find1->trigger();
    EXPECT_TRUE(form->Memo1->isFindBarVisible());
}

TEST_F(ReceiveWindow, HexViewShowsAndLogsEachByte) {
    startLogging();
    form->RadioButton2->click();
    receive("\x41\x0D\x0A");
    form->TimerDisplayTimer();
    EXPECT_EQ(form->Memo1->toPlainText(), "41 0D 0A ");
    EXPECT_EQ(incomingLog(), "41 0D 0A ");
    EXPECT_TRUE(form->PendingReceived.isEmpty());
    EXPECT_EQ(form->statusPanel(1)->text(), "Bytes Read: 3");

    receive("\x80");
    form->TimerDisplayTimer();
    EXPECT_EQ(form->Memo1->toPlainText(), "41 0D 0A 80 ");
    EXPECT_EQ(form->BytesReadCount, 4u);
    EXPECT_EQ(form->Memo1->cursorPosition(), form->Memo1->length());
    EXPECT_TRUE(form->Memo1->isScrolledToBottom());
}

TEST_F(ReceiveWindow, EveryReadTypeRendersTheSameBytes) {
    struct Case {
        QRadioButton* TAppForm::*radio;
        QString shown;
    };
    const Case cases[] = {
        {&TAppForm::RadioButton1, QStringLiteral("A\u00E9\r\n")},
        {&TAppForm::RadioButton2, "41 E9 0D 0A "},
        {&TAppForm::RadioButton3, "65 233 13 10 "},
        {&TAppForm::RadioButton4, "101 351 15 12 "},
        {&TAppForm::RadioButton5, "01000001 11101001 00001101 00001010 "},
    };
    for (const Case& c : cases) {
        form->Memo1->clear();
        ((*form).*c.radio)->click();
        receive("A\xE9\r\n");
        form->TimerDisplayTimer();
        EXPECT_EQ(form->Memo1->toPlainText(), c.shown);
    }
}

TEST_F(ReceiveWindow, SwitchingTheReadTypeContinuesAfterTheOldText) {
    startLogging();
    receive("AB");
    form->TimerDisplayTimer();
    form->RadioButton2->click();
    receive("AB");
    form->TimerDisplayTimer();
    EXPECT_EQ(form->Memo1->toPlainText(), "AB41 42 ");
    EXPECT_EQ(incomingLog(), "AB41 42 ");
    EXPECT_TRUE(readSettingsFile().contains("ReadType=HEX\r\n"));
}

TEST_F(ReceiveWindow, ACharacterZeroIsShownAndHidesNothing) {
    receive(QByteArray("A\0B", 3));
    form->TimerDisplayTimer();
    receive("C");
    form->TimerDisplayTimer();
    EXPECT_EQ(form->Memo1->toPlainText(), QString::fromLatin1("A\0BC", 4));
    EXPECT_EQ(form->Memo1->displayText(0), QStringLiteral("A\u2400BC"));
}

TEST_F(ReceiveWindow, CountersRefreshOnEveryTickWithoutTouchingThePane) {
    form->BytesSentCount = 1234567890123ull;
    form->TimerDisplayTimer();
    EXPECT_EQ(form->statusPanel(1)->text(), "Bytes Read: 0");
    EXPECT_EQ(form->statusPanel(2)->text(), "Bytes Sent: 1234567890123");
    EXPECT_TRUE(form->Memo1->isEmpty());
}

TEST_F(ReceiveWindow, OneTickTakesEverythingThatHasArrived) {
    QByteArray burst(200 * 1024, 'x');
    pty.write(burst.left(4096));
    // Wait until all of it waits for the window, then take one tick.
    ASSERT_TRUE(waitFor([&] { return reader().queuedBytes() == 4096; }));
    form->TimerReadPortTimer();
    EXPECT_EQ(form->PendingReceived.size(), 4096) << "not 8 bytes a tick";
    receive(burst.mid(4096)); // far more than a pty buffer: nothing is lost
    form->TimerDisplayTimer();
    EXPECT_EQ(form->Memo1->length(), burst.size());
    EXPECT_EQ(form->BytesReadCount, quint64(burst.size()));
}

// A slow stream wakes the window once a display tick, not once a read: after the first bytes
// the reader holds its wake-up, as the tick will take what comes; once the ticks stop, the
// next byte wakes the window again. Nothing is missed either way.
TEST_F(ReceiveWindow, ASlowStreamWakesTheWindowOnceATick) {
    const auto readable = [this] {
        pollfd p{reader().wakeDescriptor(), POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    };
    form->TimerDisplayTimer(); // the new connection's counters
    form->TimerDisplayTimer(); // nothing new: the ticks stop
    ASSERT_FALSE(form->TimerDisplay->isActive());
    for (const char* words : {"first ", "third "}) {
        pty.write(words);
        ASSERT_TRUE(processEventsUntil([&] { return form->TimerDisplay->isActive(); }))
            << "a byte wakes the window";
        pty.write("more ");
        ASSERT_TRUE(waitFor([&] { return reader().queuedBytes() == 11; }));
        EXPECT_FALSE(readable()) << "the tick comes for it";
        form->TimerDisplayTimer();
        form->TimerDisplayTimer(); // nothing new: the ticks stop
        EXPECT_FALSE(form->TimerDisplay->isActive());
    }
    EXPECT_EQ(form->Memo1->toPlainText(), "first more third more ");
}

TEST_F(ReceiveWindow, PendingTextOutlivesADisconnect) {
    receive("la");
    pty.write("te"); // read, but not yet taken by the window
    ASSERT_TRUE(waitFor([&] { return reader().queuedBytes() == 2; }));
    form->ButtonConnect->click(); // disconnect before the display tick
    EXPECT_FALSE(form->PortConnected);
    EXPECT_EQ(form->PendingReceived, "late");
    form->ButtonConnect->click();
    EXPECT_EQ(form->BytesReadCount, 0u) << "counters restart with the connection";
    form->TimerDisplayTimer();
    EXPECT_EQ(form->Memo1->toPlainText(), "late");
    EXPECT_EQ(form->statusPanel(1)->text(), "Bytes Read: 0");
}

TEST_F(ReceiveWindow, AVanishedDeviceReadsNothingQuietly) {
    pty.closeMaster();
    ASSERT_TRUE(waitFor([&] { return reader().hasEnded(); }));
    for (int i = 0; i < 200; ++i)
        form->TimerReadPortTimer();
    form->TimerDisplayTimer();
    EXPECT_TRUE(form->Memo1->isEmpty());
    EXPECT_TRUE(form->PortConnected);
    EXPECT_TRUE(form->DeviceGone);
    EXPECT_TRUE(messages.shown.isEmpty());
}

// A window busy for a long time (a long save or search stands for it here) stops no reading:
// the other end is never held up, and every byte arrives in the pane in order afterwards.
TEST_F(ReceiveWindow, ABusyWindowHoldsUpNoWriterAndLosesNothing) {
    QByteArray data;
    for (int i = 0; data.size() < 256 * 1024; ++i) // 64 times the pair's own queue
        data += QByteArray::number(i).rightJustified(7, '0') + "\r\n";
    std::atomic<qsizetype> sent = 0;
    std::atomic<bool> quit = false;
    std::thread writer([&] {
        while (sent < data.size() && !quit) {
            const qsizetype n = pty.writeSome(QByteArrayView(data).sliced(sent));
            sent += n;
            if (n == 0)
                QThread::usleep(200);
        }
    });
    // The window's thread handles no event until the writer is done.
    const bool writerDone = waitFor([&] { return sent == data.size(); }, 10000);
    EXPECT_TRUE(writerDone) << "the writer was held up at " << sent << " bytes";
    EXPECT_EQ(form->BytesReadCount, 0u) << "the window took nothing meanwhile";
    const bool shown = processEventsUntil([&] { return form->Memo1->length() >= data.size(); });
    quit = true;
    writer.join();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(form->Memo1->toPlainText() == QString::fromLatin1(data));
    EXPECT_EQ(form->BytesReadCount, quint64(data.size()));
}

// One wake-up takes about 1 MiB at most, so a backlog cannot stall the window; the rest
// follows on the next wake-ups, after other events.
TEST_F(ReceiveWindow, ABacklogIsTakenInBoundedStepsAndAllOfItArrives) {
    const QByteArray data = QByteArray(3 << 20, 'y') + "end";
    pty.write(data);
    ASSERT_TRUE(waitFor([&] { return reader().queuedBytes() == data.size(); }));
    form->TimerReadPortTimer();
    const qsizetype first = form->Memo1->length() + form->PendingReceived.size();
    EXPECT_GT(first, 0);
    EXPECT_LE(first, (1 << 20) + PortReader::kChunkSize);
    EXPECT_EQ(reader().queuedBytes(), data.size() - first);
    ASSERT_TRUE(processEventsUntil([&] { return form->Memo1->length() == data.size(); }));
    EXPECT_TRUE(form->Memo1->toPlainText().endsWith("yend"));
}

// When the window falls so far behind that the reader's queue is full, what is dropped is
// counted and shown, never lost silently.
TEST_F(ReceiveWindow, BytesAFullQueueDroppedAreShownInTheStatusBar) {
    form->ButtonConnect->click();
    form->readerOptions.capacity = 1000;
    form->ButtonConnect->click();
    ASSERT_TRUE(form->PortConnected);
    pty.write(QByteArray(4000, 'z'));
    ASSERT_TRUE(waitFor([&] { return reader().lostBytes() == 3000; }));
    form->TimerReadPortTimer();
    EXPECT_EQ(form->PendingReceived.size(), 1000);
    EXPECT_EQ(form->statusPanel(0)->text(),
              "Connected: " + pty.slavePath() + " (3000 bytes lost: the window could not keep up)");
    pty.write(QByteArray(1500, 'z'));
    ASSERT_TRUE(waitFor([&] { return reader().lostBytes() == 3500; }));
    form->TimerReadPortTimer();
    EXPECT_TRUE(
        form->statusPanel(0)->text().endsWith("(3500 bytes lost: the window could not keep up)"))
        << "the count since the connect";
    EXPECT_TRUE(messages.shown.isEmpty()) << "no modal message in the middle of a stream";
}

TEST_F(ReceiveWindow, LoggingButtonAndFolderChooser) {
    TAppForm& f = *form;
    QStringList asked;
    QString answer = tmp.filePath("picked");
    folderChooser = [&](const QString& title, const QString& accept, const QString& start) {
        asked << title << accept << start;
        return answer;
    };
    EXPECT_FALSE(f.EditLogDir->isEnabled());
    f.ButtonLog->click();
    EXPECT_EQ(f.ButtonLog->text(), "Stop Logging");
    for (QWidget* w : {static_cast<QWidget*>(f.Label6), static_cast<QWidget*>(f.EditLogDir),
                       static_cast<QWidget*>(f.Button7)})
        EXPECT_TRUE(w->isEnabled());

    f.EditLogDir->setText("/typed/by/hand");
    f.Button7->click();
    EXPECT_EQ(asked, QStringList({"Select folder:", "Select", ""})) << "never the box's text";
    EXPECT_EQ(f.EditLogDir->text(), answer);
    EXPECT_EQ(f.LastBrowseFolder, answer);
    EXPECT_TRUE(readSettingsFile().contains("LogDirectory=" + answer.toUtf8() + "\r\n"));

    asked.clear();
    answer.clear(); // cancelled
    f.Button7->click();
    EXPECT_EQ(asked.value(2), tmp.filePath("picked"));
    EXPECT_EQ(f.EditLogDir->text(), tmp.filePath("picked"));

    f.ButtonLog->click();
    EXPECT_EQ(f.ButtonLog->text(), "Start Logging");
    EXPECT_FALSE(f.EditLogDir->isEnabled());
    EXPECT_FALSE(f.Button7->isEnabled());
}

TEST_F(ReceiveWindow, NothingIsLoggedWhileLoggingIsOff) {
    form->EditLogDir->setText(logDir);
    receive("AB");
    form->TimerDisplayTimer();
    EXPECT_TRUE(form->waitLogWritten(QDeadlineTimer(10s)));
    EXPECT_FALSE(QDir(logDir).exists());
}

// A disk that stalls under the log holds neither reading nor the pane: what arrives is shown
// at once, and the log gets all of it, in order, once the disk is back, also what was queued
// before Stop Logging.
TEST_F(ReceiveWindow, AStalledDiskUnderTheLogHoldsNeitherReadingNorThePane) {
    const auto disk = std::make_shared<HeldDisk>();
    const auto releaseOnExit = qScopeGuard([disk] { disk->release(); });
    form->trafficLogOptions.append = HeldDisk::appendThrough(disk);
    startLogging();
    for (const char* bytes : {"AB", "CD", "EF"}) {
        receive(bytes);
        form->TimerDisplayTimer();
    }
    form->ButtonLogClick(); // Stop Logging
    receive("GH");
    form->TimerDisplayTimer();
    EXPECT_EQ(form->Memo1->toPlainText(), "ABCDEFGH");
    EXPECT_EQ(form->BytesReadCount, 8u);
    EXPECT_FALSE(form->waitLogWritten(QDeadlineTimer(0)));
    EXPECT_FALSE(QFile::exists(trafficLogPath(logDir, QDate(2026, 3, 1), "incoming")));

    disk->release();
    EXPECT_EQ(incomingLog(), "ABCDEF");
}

// Closing the window while the disk under the log is stalled does not hang; the entry is
// still written once the disk is back, as long as the program runs.
TEST_F(ReceiveWindow, ClosingWithAStalledDiskUnderTheLogDoesNotHang) {
    const auto disk = std::make_shared<HeldDisk>();
    const auto releaseOnExit = qScopeGuard([disk] { disk->release(); });
    form->trafficLogOptions.append = HeldDisk::appendThrough(disk);
    form->trafficLogOptions.quitWait = 50ms;
    startLogging();
    receive("AB");
    form->TimerDisplayTimer();
    form.reset(); // returns although the disk holds the entry

    disk->release();
    const QString log = trafficLogPath(logDir, QDate(2026, 3, 1), "incoming");
    const QDeadlineTimer deadline(10s);
    while (readBytes(log) != "AB" && !deadline.hasExpired())
        QThread::msleep(10);
    EXPECT_EQ(readBytes(log), "AB");
}

// A log that cannot be written is noted in the status bar, never in a message box, with the
// folder and the reason; the next Start Logging clears the note and may note it again.
TEST_F(ReceiveWindow, AnUnwritableLogIsNotedInTheStatusBar) {
    logDir = tmp.filePath("plain");
    writeBytes(logDir, "");
    startLogging();
    receive("AB");
    form->TimerDisplayTimer();
    ASSERT_TRUE(form->waitLogWritten(QDeadlineTimer(10s)));
    QCoreApplication::processEvents(); // the log's report is posted to the window
    const auto* note = form->findChild<StatusText*>("StatusBarLogNote");
    ASSERT_TRUE(note);
    const QString said =
        "Cannot write the log to " + logDir + ": the folder cannot be created (Not a directory)";
    EXPECT_EQ(note->text(), said);
    EXPECT_FALSE(note->isHidden());
    EXPECT_TRUE(messages.shown.isEmpty());

    form->ButtonLogClick();
    form->ButtonLogClick(); // stopped and started again: a new session
    EXPECT_TRUE(note->isHidden());
    receive("CD");
    form->TimerDisplayTimer();
    ASSERT_TRUE(form->waitLogWritten(QDeadlineTimer(10s)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), said);
    EXPECT_TRUE(messages.shown.isEmpty());
}

// When the log's queue is full, entries are dropped whole and the status bar counts the bytes
// dropped in this session; the pane loses nothing.
TEST_F(ReceiveWindow, DroppedLogEntriesAreCountedInTheStatusBar) {
    form->trafficLogOptions.maxQueuedBytes = 0; // no room: every entry is dropped
    startLogging();
    receive("AB");
    form->TimerDisplayTimer();
    QCoreApplication::processEvents();
    const auto* note = form->findChild<StatusText*>("StatusBarLogNote");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), "2 bytes of the log were dropped: the disk is too slow");
    receive("CDE");
    form->TimerDisplayTimer();
    EXPECT_EQ(note->text(), "5 bytes of the log were dropped: the disk is too slow");
    EXPECT_EQ(form->Memo1->toPlainText(), "ABCDE");
    EXPECT_FALSE(QFile::exists(trafficLogPath(logDir, QDate(2026, 3, 1), "incoming")));
    EXPECT_TRUE(messages.shown.isEmpty());
}

// Options > Timestamps: each line is stamped with the time its first bytes were read (the
// fixture's clock when the window took them, the reader's clock standing still), not the
// time it is shown; the log gets the same text.
TEST_F(ReceiveWindow, TimestampsShowTheReadTimeInThePaneAndTheLog) {
    startLogging();
    form->Timestamps1->trigger();
    receive("ab\r"); // at 14:05:00.000
    now = now.addMSecs(50);
    receive("\nc\r\n");
    now = now.addMSecs(900); // the display tick's time appears nowhere
    form->TimerDisplayTimer();
    const QString ascii = "[14:05:00.000] ab\r\n[14:05:00.050] c\r\n";
    EXPECT_EQ(form->Memo1->toPlainText(), ascii);

    form->RadioButton2->click();
    receive("A"); // 14:05:00.950
    now = now.addMSecs(20);
    receive("B");
    now = now.addMSecs(21);
    receive("C");
    form->TimerDisplayTimer();
    const QString hex = "[14:05:00.950] 41 42 \r\n[14:05:00.991] 43 ";
    EXPECT_EQ(form->Memo1->toPlainText(), ascii + hex);
    EXPECT_EQ(incomingLog(), (ascii + hex).toUtf8());

    // Clear empties the pane: the next burst starts it, stamped, with no break before it.
    form->Clear1->trigger();
    now = now.addMSecs(5);
    receive("Z");
    form->TimerDisplayTimer();
    EXPECT_EQ(form->Memo1->toPlainText(), "[14:05:00.996] 5A ");
}

// Turned on mid-line, the stamped text starts a line of its own; turned off, text is shown as
// it comes again.
TEST_F(ReceiveWindow, TimestampsTurnedOnAndOffMidStream) {
    receive("ab");
    form->TimerDisplayTimer();
    receive("c"); // read while off, shown while on: the time it was turned on
    now = now.addMSecs(7);
    form->Timestamps1->trigger();
    now = now.addMSecs(100);
    receive("d\n");
    form->TimerDisplayTimer();
    EXPECT_EQ(form->Memo1->toPlainText(), "ab\r\n[14:05:00.007] cd\n");

    receive("e");
    form->Timestamps1->trigger(); // off before the display tick: shown without a stamp
    form->TimerDisplayTimer();
    receive("f\n");
    form->TimerDisplayTimer();
    EXPECT_EQ(form->Memo1->toPlainText(), "ab\r\n[14:05:00.007] cd\nef\n");
}

// The reader times what it reads on its own clock; the window puts that on its clock, so a
// window that takes bytes late still stamps them with the time they arrived.
TEST_F(ReceiveWindow, StampsShowWhenBytesArrivedNotWhenTheWindowTookThem) {
    std::atomic<qint64> readerMs = 1000;
    form->ButtonConnect->click();
    form->readerOptions.now = [&] {
        return PortReader::Clock::time_point(std::chrono::milliseconds(readerMs.load()));
    };
    form->ButtonConnect->click();
    form->Timestamps1->trigger();
    pty.write("early\n");
    ASSERT_TRUE(waitFor([&] { return reader().queuedBytes() == 6; }));
    readerMs = 1300; // 300 ms later the window gets to it
    pty.write("late\n");
    ASSERT_TRUE(waitFor([&] { return reader().queuedBytes() == 11; }));
    readerMs = 1450;
    form->TimerReadPortTimer();
    form->TimerDisplayTimer();
    EXPECT_EQ(form->Memo1->toPlainText(), "[14:04:59.550] early\n[14:04:59.850] late\n");
    form->ButtonConnect->click(); // the reader's clock goes with this test
}

class ReceiveOptions : public AppFormFixture {};

TEST_F(ReceiveOptions, TimestampsAreRememberedUntilReset) {
    TAppForm& f = createForm();
    EXPECT_TRUE(f.Timestamps1->isCheckable());
    EXPECT_FALSE(f.Timestamps1->isChecked()) << "off by default";
    EXPECT_FALSE(readSettingsFile().contains("Timestamps"));

    f.Timestamps1->trigger();
    EXPECT_TRUE(readSettingsFile().contains("\r\nTimestamps=ON\r\n"));
    EXPECT_TRUE(createForm().Timestamps1->isChecked());

    form->Timestamps1->trigger();
    EXPECT_TRUE(readSettingsFile().contains("\r\nTimestamps=OFF\r\n"));
    EXPECT_FALSE(createForm().Timestamps1->isChecked());

    form->Timestamps1->trigger();
    messages.answers = {MessageButton::Yes};
    form->ResettoDefaults1Click();
    EXPECT_FALSE(createForm().Timestamps1->isChecked());
    EXPECT_EQ(messages.shown.size(), 1) << "only the reset question";
}

} // namespace
