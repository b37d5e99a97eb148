// The main window's rendering options on real pseudo-terminal traffic: terminal colours, UTF-8
// text, the dump layout and Save Raw Bytes, with the bytes received always kept exactly.

#include "app/panetextjob.h"
#include "receive/bytecodecs.h"
#include "receive/panetext.h"
#include "receive/readpane.h"
#include "receive/trafficlog.h"
#include "support/appformfixture.h"
#include "support/pseudoterminal.h"

#include <QAction>
#include <QComboBox>
#include <QDate>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>

namespace {

QByteArray boardsLog() {
    QFile file(QStringLiteral(BREVANE_TEST_DATA_DIR "/boards-console.bin"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a terminal shows of boards-console.bin, line by line.
const char16_t* const kBoardsShown = u"*** Booting Zephyr OS build v3.6.0 ***\r\n"
                                     u"[00:00:01.234,000] <inf> main: T=23.5\u00B0C\r\n"
                                     u"W (312) wifi: 5\u00B5s late\r\n"
                                     u"flash: 100%\r\n"
                                     u"root@board:~# \r\n"
                                     u"Hit any key to stop autoboot:  0 \r\n"
                                     u"=> \r\n"
                                     u"uart:~$ ";

class RenderingWindow : public AppFormFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.isValid());
        TAppForm& f = createForm();
        // The reader's clock stands still: stamps show the window's clock, which the test sets.
        f.readerOptions.now = [] { return PortReader::Clock::time_point(); };
        f.ComboBox1->setEditText(pty.slavePath());
        f.ButtonConnect->click();
        ASSERT_TRUE(f.PortConnected);
        path = tmp.filePath("saved.bin");
        f.dialogs.chooseSaveFile = [this] { return path; };
    }

    // Sends `bytes` from the other end in reads of `step` bytes, showing each with a tick.
    void receive(const QByteArray& bytes, qsizetype step = 1 << 20) {
        for (qsizetype at = 0; at < bytes.size(); at += step) {
            const QByteArray part = bytes.mid(at, step);
            const quint64 want = form->BytesReadCount + quint64(part.size());
            qsizetype sent = 0;
            const QDeadlineTimer deadline(5000);
            while (form->BytesReadCount < want && !deadline.hasExpired()) {
                sent += pty.writeSome(QByteArrayView(part).sliced(sent));
                QThread::msleep(1);
                form->ComOku();
            }
            ASSERT_EQ(form->BytesReadCount, want);
            form->TimerDisplayTimer();
        }
    }

    QByteArray saved(QAction* command) {
        command->trigger();
        if (QPointer<PaneTextJob> job = form->paneJob())
            job->finish();
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(no file)");
    }

    PseudoTerminal pty;
    QString path;
};

} // namespace

TEST_F(RenderingWindow, ABoardsOutputReadsAsInATerminalInAnyChunkingAndKeepsItsBytes) {
    const QByteArray log = boardsLog();
    ASSERT_EQ(log.size(), 269);
    for (qsizetype step : {qsizetype(1 << 20), qsizetype(1), qsizetype(7)}) {
        SCOPED_TRACE(step);
        form->Clear1Click();
        if (!form->TerminalColors1->isChecked())
            form->TerminalColors1->trigger();
        form->UTF81->trigger();
        receive(log, step);
        EXPECT_EQ(form->Memo1->toPlainText(), QString::fromUtf16(kBoardsShown));
        // Colour where the log asked for it, none after the reset.
        const PaneText& text = form->Memo1->text();
        const qsizetype green = form->Memo1->toPlainText().indexOf(u"<inf>");
        EXPECT_TRUE(text.attrAt(green) ==
                    (TextAttr{TextAttr::indexed(2), TextAttr::kDefaultColor, TextAttr::Bold}));
        EXPECT_TRUE(text.attrAt(form->Memo1->toPlainText().indexOf(u"flash")).isDefault());
        // Nothing lost by rendering.
        EXPECT_EQ(saved(form->SaveRaw1), log);
        EXPECT_EQ(form->Memo1->text().recordSize(), 269);
    }
    // Saving the text saves it as shown, in the encoding chosen.
    EXPECT_EQ(saved(form->Save1), QString::fromUtf16(kBoardsShown).toUtf8());
    // The HEX view of the same bytes shows each one.
    form->Clear1Click();
    form->RadioButton2->click();
    receive(log);
    EXPECT_EQ(form->Memo1->toPlainText(), HexLine(QString::fromLatin1(log)));
}

TEST_F(RenderingWindow, WithTheOptionsOffControlsAndUtf8ShowAsBefore) {
    receive("\x1b[1mT=23.5\xc2\xb0"
            "C\r");
    EXPECT_EQ(form->Memo1->toPlainText(), QString::fromLatin1("\x1b[1mT=23.5\xc2\xb0"
                                                              "C\r"));
    EXPECT_EQ(saved(form->SaveRaw1), QByteArray("\x1b[1mT=23.5\xc2\xb0"
                                                "C\r"));
}

TEST_F(RenderingWindow, Utf8SplitAnywhereDecodesAndABadByteShowsAsItsValue) {
    form->UTF81->trigger();
    receive("23.5\xc2\xb0"
            "C \xfe!",
            1);
    EXPECT_EQ(form->Memo1->toPlainText(),
              QString::fromUtf16(u"23.5\u00B0C ") + QChar(0xDCFE) + QChar(u'!'));
    EXPECT_EQ(form->Memo1->symbolLabel(QChar(0xDCFE)), "FE");
    // A character cut off by a disconnect is shown for what arrived of it.
    receive("\xe2\x82");
    form->ButtonConnect->click();
    EXPECT_TRUE(
        form->Memo1->toPlainText().endsWith(QString(QChar(u'!')) + QChar(0xDCE2) + QChar(0xDC82)));
}

TEST_F(RenderingWindow, SwitchingOptionsMidLineStartsTheNewRenderingOnALineOfItsOwn) {
    receive("plain");
    form->TerminalColors1->trigger();
    receive("\x1b[31mred\x1b[0m\r\n");
    form->TerminalColors1->trigger();
    receive("\x1b");
    EXPECT_EQ(form->Memo1->toPlainText(), QString::fromLatin1("plain\r\nred\r\n\x1b"));
}

TEST_F(RenderingWindow, TheDumpLayoutShowsRowsOfOffsetsValuesAndCharacters) {
    form->DumpLayout1->trigger();
    form->RadioButton2->click();
    EXPECT_TRUE(form->Memo1->isFixedPitch());
    // A row goes on across reads; a stamped burst starts its own rows under its stamp.
    receive("Hello, board!\r\n\x01\x02", 3);
    EXPECT_EQ(form->Memo1->toPlainText(),
              "00000000  48 65 6C 6C 6F 2C 20 62 6F 61 72 64 21 0D 0A 01  Hello, board!...\n"
              "00000010  02                                               .\n");
    form->Timestamps1->trigger();
    receive("AB");
    EXPECT_TRUE(form->Memo1->toPlainText().endsWith(
        "\n[14:05:00.000]\r\n"
        "00000011  41 42                                            AB\n"))
        << form->Memo1->toPlainText().toStdString();
    form->RadioButton1->click();
    EXPECT_FALSE(form->Memo1->isFixedPitch());
}

TEST_F(RenderingWindow, TerminalLinesAreStampedAndLoggedAsShownOnceTheyEnd) {
    form->TerminalColors1->trigger();
    form->Timestamps1->trigger();
    form->ButtonLogClick();
    form->EditLogDir->setText(tmp.filePath("logs"));
    receive("flash: 10%\rflash: 100%\x1b[K\r\n\x1b[32mok\x1b[0m\r\nuart:~$ ");
    EXPECT_EQ(form->Memo1->toPlainText(),
              "[14:05:00.000] flash: 100%\r\n[14:05:00.000] ok\r\n[14:05:00.000] uart:~$ ");
    ASSERT_TRUE(form->waitLogWritten(QDeadlineTimer(10000)));
    QFile log(trafficLogPath(tmp.filePath("logs"), QDate(2026, 3, 1), "incoming"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The unfinished prompt line is logged once it ends.
    EXPECT_EQ(log.readAll(), "[14:05:00.000] flash: 100%\r\n[14:05:00.000] ok\r\n");
}
