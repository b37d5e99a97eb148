/*
 * Tests of the Send Later window and its schedule file, sendlater.csv in the program folder: how
 * entries are written and read back, when the timer sends each one, and what the window shows for
 * lines it cannot use. Each test calls createForm itself, after any writeCsv, because a form reads
 * the schedule when it is created; calling createForm again stands for a fresh start of the
 * program. Sending goes to a pseudo-terminal and is driven by setting the fixture clock `now` and
 * calling TimerSendLaterTimer by hand. The last test instead runs the built program under a
 * shifted wall clock.
 */
#include "app/startupvalues.h"
#include "base/localeformats.h"
#include "support/appformfixture.h"
#include "support/locales.h"
#include "support/pseudoterminal.h"
#include "transmit/sendlatermodel.h"
#include "transmit/tformsendlater.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The UTF-8 byte-order mark that starts every saved schedule here; an empty schedule is exactly
// these three bytes.
const QByteArray kBom("\xEF\xBB\xBF");

// A file that cannot be opened reads as "<missing>", so comparing it with expected bytes fails
// visibly instead of matching an empty array.
QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Keeps each entry's command in list order, so a whole load can be checked against one
// QStringList.
QStringList commandsOf(const QList<SendLaterEntry>& entries) {
    QStringList commands;
    for (const SendLaterEntry& e : entries)
        commands << e.command;
    return commands;
}

// While it lives, a start-up that waits for a writer on the FIFO at `path` is let go after a
// few seconds (it then reads an empty file), so such a fault fails the test instead of hanging.
class FifoWriterAfterTimeout {
public:
    // The thread starts at once and waits up to five seconds for the destructor's flag. Only on
    // timeout does it open the FIFO's write end and close it again, which releases a reader
    // blocked opening the FIFO and gives it end of file. The path is captured as encoded bytes so
    // the thread touches no QString.
    explicit FifoWriterAfterTimeout(const QString& path)
        : m_thread([this, name = QFile::encodeName(path)] {
              std::unique_lock lock(m_mutex);
              // The predicate covers a notify that comes before the wait starts and any spurious
              // wake-up; true means the owner finished in time.
              if (m_done.wait_for(lock, std::chrono::seconds(5), [this] { return m_finished; }))
                  return;
              // O_NONBLOCK makes the open fail instead of blocking when nobody has the FIFO open
              // for reading, so the thread cannot hang in its turn.
              const int fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd >= 0)
                  ::close(fd);
          }) {}
    // The flag is set under the mutex so the waiting thread cannot miss it between its check and
    // its wait; join runs before the members the thread uses are destroyed.
    ~FifoWriterAfterTimeout() {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    // Declared last so the mutex, condition and flag are built before the thread that uses them
    // starts.
    std::thread m_thread;
};

// Under de_DE.UTF-8 the expected files use ';' between fields, dd.MM.yyyy dates and HH:mm:ss
// times; no form exists until a test creates one.
class SendLaterWindow : public AppFormFixture {
protected:
    void SetUp() override {
        if (!ensureLocales({"de_DE.UTF-8"}))
            GTEST_SKIP() << "the test locale cannot be made here";
        // Set in SetUp, before any createForm in the test body.
        localeName = "de_DE.UTF-8";
        ASSERT_TRUE(pty.isValid());
    }

    // Dereferences without a check: valid only after createForm.
    TFormSendLater& window() { return *form->FormSendLater; }
    QString csvPath() const { return programFolder + "/sendlater.csv"; }
    // The name a partly or wholly unreadable schedule is kept aside under; when it is taken,
    // numbered names with .2 and up follow, as the last tests show.
    QString asidePath() const { return csvPath() + ".unreadable"; }
    QByteArray csv() const {
        QFile file(csvPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // An ASSERT here only leaves this helper. The bytes go in as given, with no mark added, so
    // older or damaged files can be set up; the QFile closes, flushing them, before the caller
    // goes on.
    void writeCsv(const QByteArray& bytes) const {
        QFile file(csvPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Like writeCsv, a failed ASSERT only returns from this helper.
    void connectPty() {
        form->ComboBox1->setEditText(pty.slavePath());
        form->ButtonConnect->click();
        ASSERT_TRUE(form->PortConnected);
    }
    // Button1 adds an entry in ADD mode and changes the selected one in EDIT mode; with an empty
    // command it only beeps.
    void add(const QString& command, const QDateTime& when) {
        window().setMemoCommand(command);
        window().DateTimePicker1->setDate(when.date());
        window().DateTimePicker2->setTime(when.time());
        window().Button1->click();
    }
    // An empty list leaves nothing selected, which ListView1Click treats as a click on empty
    // space.
    void select(std::initializer_list<int> rows) {
        QItemSelectionModel* selection = window().ListView1->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(window().ListView1Model->index(row, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    PseudoTerminal pty;
};

TEST_F(SendLaterWindow, AnEntryIsWrittenInTheLocalesFormats) {
    createForm();
    EXPECT_EQ(window().windowTitle(), "Send Later");
    EXPECT_TRUE(window().isHidden());
    add("PING", QDateTime(QDate(2025, 3, 1), QTime(14, 5, 0)));
    // 01.03.2025 is 1 March in day-month order; each entry line ends in CRLF.
    EXPECT_EQ(csv(), kBom + "PING;01.03.2025;14:05:00\r\n");

    add("", QDateTime(QDate(2025, 3, 1), QTime(14, 5, 0))); // an empty box: beep, no entry
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(window().entries().size(), 1);
    EXPECT_EQ(csv(), kBom + "PING;01.03.2025;14:05:00\r\n");

    // A fresh start reads the schedule back.
    createForm();
    ASSERT_EQ(window().entries().size(), 1);
    EXPECT_EQ(window().entries()[0].command, "PING");
}

// The ticks run from 14:05:00 to 14:05:12. PAST, a minute before the first tick, is never sent;
// SOON goes once at 14:05:10, and both entries stay in the list afterwards.
TEST_F(SendLaterWindow, SentOnceAtItsSecondAndKept) {
    createForm();
    connectPty();
    const QDateTime start(QDate(2026, 3, 1), QTime(14, 5, 0));
    add("SOON", start.addSecs(10));
    add("PAST", start.addSecs(-60));
    for (int second = 0; second <= 12; ++second) {
        now = start.addSecs(second);
        form->TimerSendLaterTimer();
    }
    // Asking for more bytes than expected lets a second send of SOON show up.
    EXPECT_EQ(pty.read(8, 300), "SOON") << "once, at its second, and never the past one";
    EXPECT_EQ(window().entries().size(), 2);
    EXPECT_EQ(window().entries()[0].time, "14:05:10");
}

TEST_F(SendLaterWindow, EachEntryGoesOnceWhereverTheTicksFall) {
    createForm();
    connectPty();
    const QDateTime start = now;
    add("A", start.addSecs(1));
    add("B", start.addSecs(2));
    add("C", start.addSecs(3));
    // Two ticks in A's second, none in B's: the wall clock's seconds need not follow the timer.
    for (const qint64 ms : {999, 1001, 1999, 3001, 3999}) {
        now = start.addMSecs(ms);
        form->TimerSendLaterTimer();
    }
    // B, whose second got no tick, still goes at 3001 ms, and A and C go once although each of
    // their seconds got two ticks.
    EXPECT_EQ(pty.read(8, 300), "ABC");
}

TEST_F(SendLaterWindow, TheTickRunsOnlyWhileAnEntryWaits) {
    createForm();
    connectPty();
    QTimer* tick = form->TimerSendLater;
    EXPECT_FALSE(tick->isActive()) << "nothing waits: no wake-up at all";

    // The clock moves to 14:05:00.300; the entry keeps whole seconds, 14:05:01, whose middle at
    // 14:05:01.500 lies 1200 ms ahead.
    now = now.addMSecs(300);
    const QDateTime due = now.addSecs(1);
    add("PING", due);
    EXPECT_TRUE(tick->isActive());
    EXPECT_TRUE(tick->isSingleShot());
    EXPECT_EQ(tick->timerType(), Qt::PreciseTimer);
    EXPECT_EQ(tick->interval(), 1200) << "aimed at the middle of the entry's second";

    now = due.addMSecs(200);
    form->TimerSendLaterTimer();
    EXPECT_EQ(pty.read(4, 300), "PING");
    EXPECT_FALSE(tick->isActive()) << "the only entry went";

    add("LATER", now.addSecs(60));
    EXPECT_TRUE(tick->isActive());
    // PING stays in the list after it was sent, so LATER is row 1.
    select({1});
    window().Delete1Click();
    EXPECT_FALSE(tick->isActive()) << "deleted with its entry";
}

// Nothing is connected; the entry is due at the clock's 01.03.2026 14:05:00, and the message names
// whatever port text the combo box holds.
TEST_F(SendLaterWindow, ADueEntryWithoutAPortReportsTheFailedWrite) {
    writeCsv("PING;01.03.2026;14:05:00\r\n");
    createForm();
    form->ComboBox1->setEditText("COM7");
    form->TimerSendLaterTimer();
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text, "Unable to write to COM7");
}

TEST_F(SendLaterWindow, EntriesThatCannotBeDueShowWhyWhenClicked) {
    // Row 0 has only a command, row 1 has an extra fourth field, row 2 has a month-first date and
    // row 3 a 12-hour time, none of which read under this locale.
    writeCsv("ONLY\r\nFOUR;01.03.2026;14:05:00;extra\r\n"
             "OTHER;03/01/2026;02:05:00 PM\r\nHALF;01.03.2026;2 PM\r\n");
    createForm();
    connectPty();
    form->TimerSendLaterTimer(); // the clock shows 01.03.2026 14:05:00
    EXPECT_EQ(pty.read(4, 300), "FOUR") << "the only entry that can be due";
    ASSERT_EQ(window().entries().size(), 4);
    EXPECT_EQ(window().entries()[1].time, "14:05:00") << "a fourth field is dropped";

    // An empty message means the row is valid: no message, EDIT mode and pickers set from the
    // entry.
    struct Case {
        int row;
        QString message;
        QString button;
    };
    const Case cases[] = {
        {0, "'' is not a valid date.", "ADD"},
        {2, "'03/01/2026' is not a valid date.", "ADD"},
        {3, "'2 PM' is not a valid time.", "ADD"},
        {1, QString(), "EDIT"},
    };
    for (const Case& c : cases) {
        // Cleared for each case so every click is checked for its own message alone.
        messages.shown.clear();
        select({c.row});
        window().ListView1Click();
        EXPECT_EQ(window().Memo1->toPlainText(), window().entries()[c.row].command);
        EXPECT_EQ(window().Button1->text(), c.button);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.shown.isEmpty());
            EXPECT_EQ(window().DateTimePicker1->date(), QDate(2026, 3, 1));
            EXPECT_EQ(window().DateTimePicker2->time(), QTime(14, 5, 0));
        } else {
            ASSERT_EQ(messages.shown.size(), 1);
            EXPECT_EQ(messages.shown[0].text, c.message);
            EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
        }
    }
    // A click on empty space: back to ADD with an empty box.
    select({});
    window().ListView1Click();
    EXPECT_EQ(window().Button1->text(), "ADD");
    EXPECT_TRUE(window().Memo1->toPlainText().isEmpty());
}

TEST_F(SendLaterWindow, EditDeleteAndSelectAll) {
    createForm();
    const QDateTime when(QDate(2026, 3, 2), QTime(8, 0, 0));
    add("one", when);
    add("two", when);
    add("three", when);
    select({1});
    window().ListView1Click();
    EXPECT_EQ(window().Button1->text(), "EDIT");
    // "Send Later..." copies the send box; in EDIT mode the button changes the selected entry.
    form->EditSend->setPlainText("from the box");
    form->SendLater1Click();
    EXPECT_TRUE(window().isVisible());
    // SendLater1Click copies the send box and shows the window, and showing resets the pickers to
    // the clock, so the EDIT click below also moves entry 1 to 01.03.2026.
    EXPECT_EQ(window().DateTimePicker1->date(), now.date()) << "showing sets the pickers to now";
    window().Button1->click();
    EXPECT_EQ(window().entries()[1].command, "from the box");
    EXPECT_EQ(window().entries()[1].date, "01.03.2026");

    window().SelectAll1->trigger();
    EXPECT_EQ(window().ListView1->selectionModel()->selectedRows().size(), 3);
    // Deleting rows 0 and 2 leaves the edited entry, and with no entry selected the button goes
    // back to ADD.
    select({0, 2});
    window().Delete1->trigger();
    ASSERT_EQ(window().entries().size(), 1);
    EXPECT_EQ(window().entries()[0].command, "from the box");
    EXPECT_EQ(window().Button1->text(), "ADD");
    select({0});
    window().Delete1->trigger();
    EXPECT_EQ(csv(), kBom) << "an empty schedule is just the byte-order mark";
}

TEST_F(SendLaterWindow, OldAndAwkwardFilesLoadTheSame) {
    // No byte-order mark and a lone E9 byte: the line is not UTF-8 and reads as Latin-1.
    writeCsv("caf\xE9;01.03.2026;14:05:00\r\n");
    createForm();
    ASSERT_EQ(window().entries().size(), 1);
    EXPECT_EQ(window().entries()[0].command, QStringLiteral("caf\u00E9"));
    // An ANSI file is read, and kept as it was before it is written back as UTF-8.
    EXPECT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(bytesOf(asidePath()), "caf\xE9;01.03.2026;14:05:00\r\n");
    messages.shown.clear();

    // The command holds both a line break and the field separator, and must still read back as one
    // field after the next start.
    add("line one\r\nAT+X=1;2", QDateTime(QDate(2026, 3, 1), QTime(9, 0, 0)));
    createForm();
    ASSERT_EQ(window().entries().size(), 2);
    EXPECT_EQ(window().entries()[1].command, "line one\r\nAT+X=1;2");
    EXPECT_EQ(window().entries()[1].time, "09:00:00");
}

TEST_F(SendLaterWindow, ACommandKeepsItsLoneLineBreakCharacters) {
    createForm();
    // A lone LF, a lone CR, a CRLF and a non-breaking space must pass through box, entry and click
    // unchanged.
    const QString command = QStringLiteral("AT\nX\rY\r\nZ\u00A0");
    window().setMemoCommand(command);
    EXPECT_EQ(window().memoCommand(), command);
    add(command, QDateTime(QDate(2026, 3, 2), QTime(8, 0, 0)));
    ASSERT_EQ(window().entries().size(), 1);
    EXPECT_EQ(window().entries()[0].command, command);

    window().Memo1->clear();
    select({0});
    window().ListView1Click();
    EXPECT_EQ(window().memoCommand(), command) << "clicked back into the box";

    // "Send Later..." copies the send box as it stands, here a lone LF decoded from HEX.
    form->HEX1->trigger();
    form->EditSend->setPlainText("41 0A 42");
    form->ASCII1->trigger();
    form->SendLater1Click();
    EXPECT_EQ(window().memoCommand(), "A\nB");
}

TEST_F(SendLaterWindow, ClosingTheMainWindowEndsTheProgramWithTheWindowOpen) {
    createForm();
    form->show();
    form->SendLater2Click();
    // SendLater2Click shows the Send Later window; closing the main window 50 ms into the loop
    // must end it with code 0, while the guard's exit code 7 marks a loop that would not end.
    QTimer::singleShot(50, form.get(), [this] { form->close(); });
    // The loop would go on. The guard ends with this test: left behind, it would end every
    // event loop of the tests after it.
    QObject guard;
    QTimer::singleShot(5000, &guard, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(SendLaterWindow, AFailedSaveIsShownAndTheListStays) {
    createForm();
    // The save after add fails; the entry still stays in memory, with one message naming the file.
    ASSERT_TRUE(QDir().mkpath(csvPath())); // a folder in the file's place cannot be replaced
    add("PING", QDateTime(QDate(2026, 3, 1), QTime(9, 0, 0)));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_TRUE(messages.shown[0].text.startsWith("Cannot create file \"" + csvPath() + "\". "));
    EXPECT_EQ(window().entries().size(), 1);
}

TEST_F(SendLaterWindow, AQuoteThatNeverClosesCostsOnlyItsLine) {
    // The first line has a closed quote followed by text and is kept literally; the second opens a
    // quote it never closes and is the only line lost.
    writeCsv("\"x\" y;01.03.2026;14:05:00\r\n\"never closed;01.03.2026;14:05:00\r\n"
             "NEXT;01.03.2026;14:05:00\r\n");
    createForm();
    EXPECT_EQ(commandsOf(window().entries()), QStringList({"\"x\" y", "NEXT"}));
    EXPECT_EQ(messages.shown.size(), 1);
    connectPty();
    form->TimerSendLaterTimer();
    // Both entries are due at the clock's 14:05:00 and go in file order.
    EXPECT_EQ(pty.read(16, 300), "\"x\" yNEXT") << "quotes typed in a command are sent";

    // Quotes typed in the window are saved so they load back, and go out, as typed.
    now = now.addSecs(1);
    add("\"a\" b", now);
    form->TimerSendLaterTimer();
    EXPECT_EQ(pty.read(8, 300), "\"a\" b");
    createForm();
    EXPECT_EQ(commandsOf(window().entries()), QStringList({"\"x\" y", "NEXT", "\"a\" b"}));
    // Still the one message from the first start: saving the quoted command wrote a file that
    // loads without complaint.
    EXPECT_EQ(messages.shown.size(), 1) << "the saved file reads whole";
}

TEST_F(SendLaterWindow, APartlyUnreadableFileIsKeptAsideBeforeItIsRewritten) {
    struct Case {
        QByteArray bytes;
        QStringList commands;
        QString what;
    };
    // With a UTF-8 byte-order mark the bad byte becomes U+FFFD instead of falling back to Latin-1;
    // the FF FE case is UTF-16 little-endian holding an unpaired high surrogate, kept as it is.
    const Case cases[] = {
        {"\"lost;01.03.2026;14:05:00\r\nKEPT;01.03.2026;14:05:00\r\n",
         {"KEPT"},
         "(1 unreadable line)"},
        {kBom + "caf\xE9;01.03.2026;14:05:00\r\n",
         {QStringLiteral("caf\uFFFD")},
         "(characters that could not be decoded)"},
        {QByteArray("\xFF\xFE"
                    "A\0\0\xD8;\0",
                    8),
         {QString("A") + QChar(0xD800)},
         "(characters that could not be decoded)"},
        {"caf\xE9;01.03.2026;14:05:00\r\n\"lost;01.03.2026;14:05:00\r\n",
         {QStringLiteral("caf\u00E9")},
         "(1 unreadable line, 1 line that is not UTF-8, read as Latin-1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        // Each case starts with no copy, so the checks below see only the copy this case made.
        QFile::remove(asidePath());
        writeCsv(c.bytes);
        messages.shown.clear();
        createForm();
        EXPECT_EQ(commandsOf(window().entries()), c.commands);
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].caption, startupValues().ProductName);
        EXPECT_TRUE(messages.shown[0].text.contains(c.what))
            << messages.shown[0].text.toStdString();
        EXPECT_TRUE(messages.shown[0].text.contains('"' + asidePath() + '"'));
        EXPECT_EQ(bytesOf(asidePath()), c.bytes);

        // Starting again before any save names the same copy.
        createForm();
        ASSERT_EQ(messages.shown.size(), 2);
        EXPECT_TRUE(messages.shown[1].text.contains('"' + asidePath() + '"'));
        EXPECT_FALSE(QFile::exists(asidePath() + ".2"));

        add("NEW", now);
        EXPECT_EQ(window().entries().size(), c.commands.size() + 1);
        EXPECT_EQ(bytesOf(asidePath()), c.bytes) << "the copy is never written over";
        createForm();
        EXPECT_EQ(messages.shown.size(), 2) << "the rewritten file reads whole";
        EXPECT_EQ(window().entries().size(), c.commands.size() + 1);
    }
    EXPECT_FALSE(QFile::exists(asidePath() + ".2"));
}

// One line that is not UTF-8 no longer turns the whole file into Latin-1: the UTF-8 lines
// keep their characters, the file as it was is kept aside before the first save writes it as
// UTF-8, and the user is told where.
TEST_F(SendLaterWindow, ALineThatIsNotUtf8IsReadAsLatin1AndTheFileIsKeptAside) {
    const QByteArray bytes = "d\xC3\xA9j\xC3\xA0;01.03.2026;14:05:00\r\n"
                             "caf\xE9;01.03.2026;14:06:00\r\n"
                             "\xC3\xA9t\xC3\xA9;01.03.2026;14:07:00\r\n";
    writeCsv(bytes);
    createForm();
    EXPECT_EQ(commandsOf(window().entries()),
              QStringList({QStringLiteral("d\u00E9j\u00E0"), QStringLiteral("caf\u00E9"),
                           QStringLiteral("\u00E9t\u00E9")}));
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text,
              "File \"" + csvPath() +
                  "\" is not all UTF-8 text: 1 line was read as Latin-1 (one character per "
                  "byte), so some characters may look wrong. The entries are loaded and the next "
                  "save writes them as UTF-8; the file as it was is kept as \"" +
                  asidePath() + "\".");
    EXPECT_EQ(bytesOf(asidePath()), bytes);

    add("NEW", QDateTime(QDate(2026, 3, 1), QTime(15, 0, 0)));
    // The Latin-1 E9 comes back as C3 A9, and the lines that were UTF-8 keep their bytes.
    EXPECT_EQ(csv(), kBom + "d\xC3\xA9j\xC3\xA0;01.03.2026;14:05:00\r\n"
                            "caf\xC3\xA9;01.03.2026;14:06:00\r\n"
                            "\xC3\xA9t\xC3\xA9;01.03.2026;14:07:00\r\n"
                            "NEW;01.03.2026;15:00:00\r\n");
    EXPECT_EQ(bytesOf(asidePath()), bytes) << "the copy is never written over";
    createForm();
    EXPECT_EQ(messages.shown.size(), 1) << "the rewritten file reads whole";
}

TEST_F(SendLaterWindow, AScheduleThatCannotBeReadIsMovedAsideAndStartUpGoesOn) {
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a folder");
        QDir(asidePath()).removeRecursively();
        QFile::remove(asidePath());
        QFile::remove(csvPath());
        if (fifo)
            ASSERT_EQ(::mkfifo(QFile::encodeName(csvPath()).constData(), 0644), 0);
        else
            ASSERT_TRUE(QDir().mkpath(csvPath()));
        messages.shown.clear();
        {
            FifoWriterAfterTimeout unblock(csvPath());
            createForm();
        }
        EXPECT_TRUE(window().entries().isEmpty());
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_TRUE(messages.shown[0].text.startsWith("Cannot read file \"" + csvPath() + "\". "))
            << messages.shown[0].text.toStdString();
        EXPECT_TRUE(messages.shown[0].text.contains('"' + asidePath() + '"'));
        // lstat checks the aside entry itself, which shows the FIFO or folder was moved, not
        // copied.
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(asidePath()).constData(), &st), 0);
        EXPECT_TRUE(fifo ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));

        // With the bad entry gone a new file is created, and the save adds no message.
        add("PING", now);
        EXPECT_EQ(csv(), kBom + "PING;01.03.2026;14:05:00\r\n");
        EXPECT_EQ(messages.shown.size(), 1);
    }
}

TEST_F(SendLaterWindow, AFileThatCannotBeSetAsideIsLeftAloneForTheRun) {
    // n = 1 takes the bare aside name, n = 2 to 1000 take the numbered ones.
    for (int n = 1; n <= 1000; ++n) { // every name a file could be set aside under is taken
        QFile taken(asidePath() + (n > 1 ? "." + QString::number(n) : QString()));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    }
    const QByteArray partly = "\"lost;01.03.2026;14:05:00\r\nKEPT;01.03.2026;14:05:00\r\n";
    // The partly unreadable case runs first: the folder case removes the schedule file that case
    // wrote.
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder" : "a partly unreadable file");
        if (folder) {
            ASSERT_TRUE(QFile::remove(csvPath()));
            ASSERT_TRUE(QDir().mkpath(csvPath()));
        } else {
            writeCsv(partly);
        }
        messages.shown.clear();
        createForm();
        EXPECT_EQ(commandsOf(window().entries()), folder ? QStringList() : QStringList{"KEPT"});
        ASSERT_EQ(messages.shown.size(), 1);
        const QString& text = messages.shown[0].text;
        EXPECT_TRUE(
            text.contains(folder ? "could not be moved aside" : "could not be copied aside"))
            << text.toStdString();
        EXPECT_TRUE(text.contains("only until the program ends")) << text.toStdString();

        // The file on disk is left as it was: a folder stays a folder and the damaged file keeps
        // its bytes.
        add("NEW", now);
        add("NEWER", now);
        EXPECT_EQ(window().entries().size(), folder ? 2 : 3) << "the schedule works in memory";
        EXPECT_EQ(messages.shown.size(), 1) << "said once";
        if (folder)
            EXPECT_TRUE(QFileInfo(csvPath()).isDir());
        else
            EXPECT_EQ(csv(), partly);
    }
}

// The real program under a wall clock shifted by a fraction of a second (libfaketime), while
// its timers run on the unshifted monotonic clock: each scheduled command reaches the line
// once, and not before its second.
TEST(SendLaterExecutable, UnderAShiftedWallClockEachEntryGoesOnce) {
    // Preloaded straight into the program, which so stays the process the test ends.
    QString libfaketime;
    // Looks for the multithreaded build of libfaketime in the usual library folders; the first
    // found is used.
    for (const char* folder : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu",
                               "/usr/lib64", "/usr/lib", "/usr/local/lib"}) {
        const QString path = QString::fromLatin1(folder) + "/faketime/libfaketimeMT.so.1";
        if (QFile::exists(path)) {
            libfaketime = path;
            break;
        }
    }
    if (libfaketime.isEmpty())
        GTEST_SKIP() << "libfaketime is not installed (Debian package faketime): the run under "
                        "a shifted wall clock is skipped";
    PseudoTerminal pty;
    ASSERT_TRUE(pty.isValid());
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // The settings and schedule are written next to this copy, where the test relies on the
    // program finding them.
    const QString program = tmp.filePath("brevane");
    ASSERT_TRUE(QFile::copy(QStringLiteral(BREVANE_EXECUTABLE), program));
    const auto writeFile = [&tmp](const QString& name, const QByteArray& bytes) {
        QFile file(tmp.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // Auto Start of a file list of one blank row connects at start and sends nothing.
    const QString blank = writeFile("blank.txt", "\r\n");
    const QString settings = writeFile(
        "settings.ini", "[Settings]\r\nPort=" + pty.slavePath().toUtf8() +
                            "\r\nFilePath=" + blank.toUtf8() + "\r\nFileAutoStart=ON\r\n");
    // The program's wall clock runs 370 ms ahead; FAKETIME takes the shift in seconds, here +0.37.
    constexpr qint64 kShiftMs = 370;
    const auto shiftedNow = [] { return QDateTime::currentDateTime().addMSecs(kShiftMs); };
    const QDateTime startedAt = shiftedNow();
    // Four seconds after start, cut to whole seconds because entries hold whole seconds: started
    // at 10:00:00.800 shifted gives 10:00:04.000.
    QDateTime first = startedAt.addSecs(4);
    first.setTime(QTime(first.time().hour(), first.time().minute(), first.time().second()));
    // C-locale formats match the LC_ALL=C the program gets, and entries are written with ','
    // between fields.
    const LocaleFormats c("C");
    QByteArray schedule = "\xEF\xBB\xBF";
    for (int i = 0; i < 3; ++i)
        schedule += "<" + QByteArray::number(i) + ">," +
                    c.shortDate(first.addSecs(i).date()).toUtf8() + "," +
                    c.longTime(first.addSecs(i).time()).toUtf8() + "\r\n";
    writeFile("sendlater.csv", schedule);

    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The configuration and home folders go into the temporary folder, so no user's own settings
    // are read or changed.
    env.insert("XDG_CONFIG_HOME", tmp.filePath("config"));
    env.insert("HOME", tmp.filePath("home"));
    env.insert("LC_ALL", "C");
    env.insert("LD_PRELOAD", libfaketime);
    env.insert("FAKETIME", "+" + QString::number(kShiftMs / 1000.0));
    // The program's timers stay on the real monotonic clock, so its timer seconds and wall-clock
    // seconds differ by the 370 ms shift.
    env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    // The preloaded library comes before the sanitizer's runtime, which would refuse to start.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, {});
    ASSERT_TRUE(process.waitForStarted(10000));

    // Read until a second and a half after the last one, to see any command sent twice.
    QByteArray got;
    QList<QDateTime> ends; // when each command's last byte arrived, on the shifted clock
    std::optional<QDateTime> upAt;
    // One and a half seconds after the last entry's second, long enough for a repeated command to
    // arrive.
    const QDateTime until = first.addSecs(2).addMSecs(1500);
    while (shiftedNow() < until && process.state() == QProcess::Running) {
        for (const char ch : pty.read(1, 50)) {
            got += ch;
            if (ch == '>')
                ends.append(shiftedNow());
        }
        // The settings file first holding LogDirectory= is taken as the program being up.
        if (!upAt && bytesOf(settings).contains("LogDirectory="))
            upAt = shiftedNow();
    }
    process.kill();
    process.waitForFinished(10000);
    // A program that comes up later than 300 ms before the first entry's second cannot be expected
    // to send it on time, so such a run proves nothing and is skipped.
    if (!upAt || *upAt > first.addMSecs(-300))
        GTEST_SKIP() << "the program did not start before the first entry's second here";
    EXPECT_EQ(got, "<0><1><2>") << "each once";
    // Each '>' arrival time must not come before its own entry's second on the shifted clock.
    for (int i = 0; i < ends.size() && i < 3; ++i)
        EXPECT_GE(ends[i], first.addSecs(i)) << "not before its second: <" << i << ">";
}

} // namespace
