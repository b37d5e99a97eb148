/*
 * Tests the sending side of the main form through a pseudo-terminal: the form writes to the slave
 * path, and the test reads the bytes back from the other end with pty.read. The TransmitWindow
 * fixture gives each test a fresh form that is already connected. Tests then check the bytes on
 * the wire, BytesSentCount, status panel 3, the fixture's record of shown messages, the settings
 * file and the traffic logs. Periodic and file sending are mostly stepped by calling
 * TimerSendPeriodicallyTimer directly, so no real period has to pass. A standalone StatusText test
 * covers how a long path gives way in the middle of a text.
 */
#include "app/statustext.h"
#include "receive/trafficlog.h"
#include "support/appformfixture.h"
#include "support/pseudoterminal.h"
#include "transmit/tformchangeperiod.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStringListModel>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <sys/stat.h>

namespace {

// Fixture for every TEST_F here: a form from AppFormFixture, connected to the pseudo-terminal
// before the test body runs.
class TransmitWindow : public AppFormFixture {
protected:
    // Order matters: the slave path must be in the port combo box before Connect is clicked. The
    // ASSERTs stop the test at once if the pty could not be made or the port did not open, so no
    // read further on is left waiting on a dead link.
    void SetUp() override {
        ASSERT_TRUE(pty.isValid());
        createForm();
        form->ComboBox1->setEditText(pty.slavePath());
        form->ButtonConnect->click();
        ASSERT_TRUE(form->PortConnected);
    }

    // Writes the bytes into the fixture's temporary directory and returns the full path, for
    // DosyaSec or chosenFile. The QFile is destroyed, and so closed and flushed, when this
    // returns, so the bytes are on disk before the caller uses the path.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(tmp.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }

    // Built before SetUp runs, which is why SetUp can check isValid first thing.
    PseudoTerminal pty;
};

// Logging is turned on and pointed at a directory before the send, so the outgoing text log
// receives this line.
TEST_F(TransmitWindow, TypedTextGoesOutAsItsBytes) {
    form->ButtonLogClick();
    form->EditLogDir->setText(tmp.filePath("logs"));
    form->EditSend->setPlainText("abc\n"); // a typed line break
    form->ButtonSend->click();
    // The typed "\n" goes out as CR LF, so four characters in the box become five bytes.
    // BytesSentCount counts those wire bytes.
    EXPECT_EQ(pty.read(5), "abc\r\n");
    EXPECT_EQ(form->BytesSentCount, 5u);
    // The panel holds the raw CR LF. The bracketed names appear only in what StatusText draws (see
    // shownText in the next test).
    EXPECT_EQ(form->statusPanel(3)->text(), "Sent: abc\r\n");
    // Waits up to 10000 ms for the form to report the log written before the file is opened.
    ASSERT_TRUE(form->waitLogWritten(QDeadlineTimer(10000)));
    // trafficLogPath builds the outgoing log's path from the directory, a day and the direction
    // name.
    QFile log(trafficLogPath(tmp.filePath("logs"), QDate(2026, 3, 1), "outgoing"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), "abc\r\n");
}

TEST_F(TransmitWindow, CtrlEnterSendsAndEnterMakesANewLine) {
    form->EditSend->setFocus();
    QTest::keyClicks(form->EditSend, "ab");
    QTest::keyClick(form->EditSend, Qt::Key_Return);
    QTest::keyClick(form->EditSend, Qt::Key_C);
    // Plain Return only inserted a line break, so the box now holds "ab\nc" and nothing has gone
    // out.
    EXPECT_EQ(form->BytesSentCount, 0u) << "Enter only makes a new line";
    // Ctrl is tried with the main Return key and with keypad Enter, which also carries
    // KeypadModifier. Each press sends the same five bytes and leaves the box unchanged, so the
    // second round resends the text.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        const Qt::KeyboardModifiers mods =
            Qt::ControlModifier | (key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QTest::keyClick(form->EditSend, key, mods);
        EXPECT_EQ(pty.read(5), "ab\r\nc");
        EXPECT_EQ(form->EditSend->toPlainText(), "ab\nc") << "nothing was inserted";
    }
    // Not while sending is not possible.
    form->ButtonConnect->click();
    // After the disconnect, Ctrl+Return sends nothing and shows no message. ComTextGonder called
    // directly on a closed port shows an error instead (see ASendWithoutAnOpenPortFails).
    const quint64 sent = form->BytesSentCount;
    QTest::keyClick(form->EditSend, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(form->BytesSentCount, sent);
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(TransmitWindow, TheStatusBarKeepsOneLineShowingControlsAndElidingTheRest) {
    StatusText* panel = form->statusPanel(3);
    // The height is taken before any send, so the later check shows that a text holding CR LF does
    // not make the bar taller.
    const int barHeight = form->StatusBar1->sizeHint().height();
    form->ComTextGonder("line\r\n");
    EXPECT_EQ(panel->text(), "Sent: line\r\n");
    EXPECT_EQ(form->StatusBar1->sizeHint().height(), barHeight) << "the bar does not grow";
    auto* shown = qobject_cast<StatusText*>(panel);
    ASSERT_NE(shown, nullptr);
    // shownText(width) is what the panel draws at that width. At 1000 px nothing is cut, and CR
    // and LF show as bracketed names.
    EXPECT_EQ(shown->shownText(1000), "Sent: line[CR][LF]");
    // The width of "Sent: li" forces a cut. The result ends with an ellipsis (U+2026), and
    // chopped(1) removes it so the rest can be checked as a prefix of "Sent: line".
    const QString cut = shown->shownText(QFontMetrics(panel->font()).horizontalAdvance("Sent: li"));
    EXPECT_TRUE(cut.endsWith(QChar(0x2026))) << cut.toStdString();
    EXPECT_TRUE(QString("Sent: line").startsWith(cut.chopped(1))) << cut.toStdString();
    // Bytes that most fonts draw as nothing are boxes too, holding their value.
    form->ComTextGonder(QString::fromLatin1("a\x85\xAD\x9F"
                                            "b"));
    // 0x85, 0xAD and 0x9F each show as a bracketed two-digit hex value, while the ordinary letters
    // around them stay as they are.
    EXPECT_EQ(shown->shownText(1000), "Sent: a[85][AD][9F]b");
}

// A long device path must not hide the connection's state: the path gives way in its middle.
TEST(StatusTextPanel, ALongPathGivesWayBeforeTheStateThatFollowsIt) {
    StatusText panel(QString(), 200);
    const QString path = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
    const QString lead = "Connected: ";
    const QString state = " (device gone, waiting)";
    // The two numbers are the start and the length of the path inside the whole text, which marks
    // it as the part allowed to give way.
    panel.setTextEliding(lead + path + state, lead.size(), path.size());
    EXPECT_EQ(panel.text(), lead + path + state);
    // The tooltip keeps the uncut text whatever width the panel is drawn at.
    EXPECT_EQ(panel.toolTip(), panel.text()) << "the whole text is always at hand";
    const QFontMetrics metrics(panel.font());
    const int whole = metrics.horizontalAdvance(panel.text());
    EXPECT_GE(panel.sizeHint().width(), whole) << "it asks for the room it needs";

    // The widths tried are: wider than the text, 40 px short, half, and the lead plus the state
    // with 40 px to spare. In each, the lead with the path's first "/" and the whole state stay;
    // an ellipsis appears only when the width is below the full text; and the drawn text stays
    // within 4 px of the width.
    for (int width :
         {whole + 10, whole - 40, whole / 2, metrics.horizontalAdvance(lead + state) + 40}) {
        SCOPED_TRACE(width);
        const QString shown = panel.shownText(width);
        EXPECT_TRUE(shown.startsWith(lead + "/")) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(state)) << shown.toStdString();
        EXPECT_EQ(shown.contains(QChar(0x2026)), width < whole) << shown.toStdString();
        EXPECT_LE(metrics.horizontalAdvance(shown), width + 4);
    }
    // Narrower than the state itself: cut at the end as any text, never drawn past the panel.
    EXPECT_TRUE(panel.shownText(metrics.horizontalAdvance(lead)).endsWith(QChar(0x2026)));

    // A plain text afterwards is cut at its end as before.
    panel.setText(lead + path + state + " more");
    // After a plain setText the path range no longer applies, so the cut falls at the end of the
    // text.
    EXPECT_TRUE(panel.shownText(whole / 2).endsWith(QChar(0x2026)));
}

// 32 characters fit one chunk. 33 need a second write, and the pause before it makes ComTextGonder
// take at least 50 ms, since the call returns only after its last chunk.
TEST_F(TransmitWindow, ChunksOfThirtyTwoBytesWithAPauseBetween) {
    for (int size : {32, 33}) {
        SCOPED_TRACE(size);
        const QString text(size, QChar('x'));
        QElapsedTimer clock;
        clock.start();
        form->ComTextGonder(text);
        const qint64 took = clock.elapsed();
        EXPECT_EQ(pty.read(size), text.toLatin1());
        if (size == 32)
            EXPECT_LT(took, 50) << "one write, no pause";
        else
            EXPECT_GE(took, 50) << "two writes with a pause between";
    }
    // 32 from the first round plus 33 from the second.
    EXPECT_EQ(form->BytesSentCount, 65u);
    // The 33-character send ends with a one-byte chunk "x", and the panel shows only that last
    // chunk.
    EXPECT_EQ(form->statusPanel(3)->text(), "Sent: x") << "the last chunk";
}

TEST_F(TransmitWindow, SendFormatsAndTheirConversions) {
    // format is a pointer to one of the form's format actions, so a single table can pick HEX1,
    // BIN1 or ASCII1 on the form.
    struct Case {
        QAction* TAppForm::*format;
        QString box;
        QByteArray sent;
    };
    // "80 FF" shows high bytes going out as they are. BIN reads groups of eight bits: 01001000 is
    // 0x48 'H' and 01101001 is 0x69 'i'. In ASCII, é (U+00E9) goes out as the single Latin-1 byte
    // 0xE9.
    const Case cases[] = {
        {&TAppForm::HEX1, "48 65 6C 6C 6F", "Hello"},
        {&TAppForm::HEX1, "80 FF", QByteArray("\x80\xFF")},
        {&TAppForm::BIN1, "01001000 01101001", "Hi"},
        {&TAppForm::ASCII1, QStringLiteral("\u00E9"), QByteArray("\xE9")},
    };
    for (const Case& c : cases) {
        ((*form).*c.format)->trigger();
        form->EditSend->setPlainText(c.box);
        form->ButtonSend->click();
        EXPECT_EQ(pty.read(c.sent.size()), c.sent);
    }

    // Switching formats converts the box's text: "Hi" becomes "48 69" in HEX and "01001000
    // 01101001" in BIN. Picking the format already in force (BIN twice) leaves the text as it is.
    form->ASCII1->trigger();
    form->EditSend->setPlainText("Hi");
    const std::pair<QAction*, QString> steps[] = {{form->HEX1, "48 69"},
                                                  {form->BIN1, "01001000 01101001"},
                                                  {form->BIN1, "01001000 01101001"},
                                                  {form->ASCII1, "Hi"},
                                                  {form->HEX1, "48 69"},
                                                  {form->ASCII1, "Hi"}};
    for (const auto& [item, text] : steps) {
        item->trigger();
        EXPECT_EQ(form->EditSend->toPlainText(), text);
        EXPECT_EQ(form->EditSend->textCursor().position(), text.size()) << "caret at the end";
        EXPECT_FALSE(form->EditSend->textCursor().hasSelection());
        // After each switch exactly one of the three format actions is checked.
        for (QAction* other : {form->ASCII1, form->HEX1, form->BIN1})
            EXPECT_EQ(other->isChecked(), other == item);
    }
}

// The format in force shows beside the box and can be changed there; in HEX and BIN the box
// takes only that format's digits, so typing a word can no longer send zeros.
TEST_F(TransmitWindow, TheSendFormatIsShownBesideTheBoxAndTheBoxTakesOnlyItsDigits) {
    // Shown so that isVisible can be true; a widget whose window was never shown reports not
    // visible.
    form->show();
    QComboBox* shown = form->ComboBoxSendFormat;
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->currentText(), "ASCII");
    form->HEX1->trigger();
    EXPECT_EQ(shown->currentText(), "HEX") << "the menu's choice shows beside the box";

    // Alt+M reaches the box; a choice there is the menu's, conversion included.
    form->ASCII1->trigger();
    form->EditSend->setPlainText("Hi");
    // The label's mnemonic is Alt+M and its buddy is the combo box, so Alt+M moves focus to the
    // combo.
    EXPECT_EQ(QKeySequence::mnemonic(form->LabelSendFormat->text()),
              QKeySequence(Qt::ALT | Qt::Key_M));
    EXPECT_EQ(form->LabelSendFormat->buddy(), shown);
    shown->activated(1); // what picking "HEX" in its list does
    // The combo's choice goes through the same path as the menu: the action is checked and "Hi" is
    // converted to "48 69".
    EXPECT_TRUE(form->HEX1->isChecked());
    EXPECT_EQ(form->EditSend->toPlainText(), "48 69");

    struct Case {
        QAction* TAppForm::*format;
        QString typed;
        QString kept;
        QByteArray sent;
    };
    // Worked cases: "hello" in HEX keeps only "e", refusing 4 keys, and sends nothing because one
    // digit is no pair. "zz41 4g2" keeps "41 42", refusing z, z and g, and sends "AB". In BIN, x
    // and z are refused, leaving 0x40 and 0x80.
    const Case cases[] = {
        {&TAppForm::HEX1, "hello", "e", ""}, // only the hex digit of the word stays
        {&TAppForm::HEX1, "zz41 4g2", "41 42", "AB"},
        {&TAppForm::BIN1, "0100x0000 1000z0000", "01000000 10000000", QByteArray("\x40\x80", 2)},
        {&TAppForm::ASCII1, "any text", "any text", "any text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        ((*form).*c.format)->trigger();
        form->EditSend->clear();
        // The fixture's beep counter is reset so the count covers only this case's keys.
        beeps = 0;
        form->EditSend->setFocus();
        QTest::keyClicks(form->EditSend, c.typed);
        EXPECT_EQ(form->EditSend->toPlainText(), c.kept);
        // One beep per refused key, so the count equals the number of characters that did not make
        // it into the box.
        EXPECT_EQ(beeps, c.typed.size() - c.kept.size()) << "each refused key beeps";
        if (!c.sent.isEmpty()) {
            form->ButtonSend->click();
            EXPECT_EQ(pty.read(c.sent.size()), c.sent);
        }
    }
    EXPECT_TRUE(messages.shown.isEmpty()) << "typing is refused without a message";

    // Back in ASCII no NUL boxes appear: the HEX text held only digits.
    form->HEX1->trigger();
    form->EditSend->clear();
    QTest::keyClicks(form->EditSend, "hello");
    form->ASCII1->trigger();
    EXPECT_EQ(form->EditSend->exactText(), "");
}

TEST_F(TransmitWindow, APasteThatDoesNotFitTheFormatIsRefusedWithItsFirstBadCharacter) {
    form->HEX1->trigger();
    form->EditSend->setPlainText("41");
    form->EditSend->moveCursor(QTextCursor::End);
    // "x" is the first character HEX cannot take. The whole paste is refused, the box keeps "41",
    // and one warning quotes "x" and names HEX.
    QApplication::clipboard()->setText(" 42 4x 43");
    form->EditSend->paste();
    EXPECT_EQ(form->EditSend->toPlainText(), "41") << "nothing of it is inserted";
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
    EXPECT_EQ(messages.shown[0].caption, "WARNING");
    EXPECT_TRUE(messages.shown[0].text.contains("\"x\"")) << messages.shown[0].text.toStdString();
    EXPECT_TRUE(messages.shown[0].text.contains("HEX")) << messages.shown[0].text.toStdString();

    // Digits, spaces and line breaks are taken.
    QApplication::clipboard()->setText(" 42\n43");
    form->EditSend->paste();
    EXPECT_EQ(form->EditSend->toPlainText(), "41 42\n43");
    EXPECT_EQ(messages.shown.size(), 1);

    form->BIN1->trigger();
    form->EditSend->clear();
    // A tab is not accepted in BIN. The message names BIN and shows the tab by a name rather than
    // as a raw tab character.
    QApplication::clipboard()->setText("0101\t1");
    form->EditSend->paste();
    EXPECT_EQ(form->EditSend->toPlainText(), "");
    ASSERT_EQ(messages.shown.size(), 2);
    EXPECT_TRUE(messages.shown[1].text.contains("BIN")) << messages.shown[1].text.toStdString();
    EXPECT_FALSE(messages.shown[1].text.contains('\t')) << "an invisible character is named";
}

// Data typed in HEX keeps its bytes in ASCII, where the box holds them as characters: a lone
// CR or LF, controls and the no-break space included.
TEST_F(TransmitWindow, EveryByteSurvivesTheTripThroughAscii) {
    // Every byte value as two uppercase hex digits, plus lone and mixed CR and LF sequences. Each
    // one must survive the trip HEX → ASCII → send → HEX unchanged.
    QStringList boxes;
    for (int value = 0; value < 256; ++value)
        boxes << QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
    boxes << "41 0A 42 0D 43"
          << "0D 0A"
          << "0A 0D"
          << "0D 0D 0A 0A"
          << "0D 0A 0D 0A";
    for (const QString& hex : boxes) {
        SCOPED_TRACE(hex.toStdString());
        // QByteArray::fromHex skips the spaces, so "41 0A 42 0D 43" gives five bytes.
        const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
        form->HEX1->trigger();
        form->EditSend->setPlainText(hex);
        form->ASCII1->trigger();
        const quint64 before = form->BytesSentCount;
        form->ButtonSend->click();
        // The count rises by exactly the byte count, so a lone CR or LF did not become CR LF on
        // the way through the ASCII box.
        EXPECT_EQ(form->BytesSentCount - before, quint64(bytes.size()));
        EXPECT_EQ(pty.read(bytes.size()), bytes);
        form->HEX1->trigger();
        EXPECT_EQ(form->EditSend->toPlainText(), hex);
    }
}

// Latin-1 by default: one byte per character. With UTF-8 chosen the same text goes out as
// UTF-8, counted, shown and logged by its real bytes; a character cut between two 32-byte
// writes shows with the write that completes it.
TEST_F(TransmitWindow, TextGoesOutInTheChosenEncoding) {
    form->ButtonLogClick();
    form->EditLogDir->setText(tmp.filePath("logs"));
    // "23.5°C" is six characters. In Latin-1, ° is the single byte 0xB0, giving six bytes; in
    // UTF-8 it is C2 B0, giving seven.
    const QString reading = QStringLiteral("23.5\u00B0C");
    form->EditSend->setPlainText(reading);
    form->ButtonSend->click();
    EXPECT_EQ(pty.read(6), QByteArray::fromHex("32332E35B043"));
    EXPECT_EQ(form->BytesSentCount, 6u);

    form->UTF81->trigger();
    EXPECT_EQ(form->textEncoding(), TextEncoding::Utf8);
    form->ButtonSend->click();
    EXPECT_EQ(pty.read(7), QByteArray::fromHex("32332E35C2B043"));
    EXPECT_EQ(form->BytesSentCount, 6u + 7u);
    // The panel shows the text, not its UTF-8 bytes.
    EXPECT_EQ(form->statusPanel(3)->text(), "Sent: " + reading);

    // 31 x's plus ° make 33 UTF-8 bytes. The first 32-byte chunk ends after C2, so B0 goes in the
    // second chunk, and the panel shows the completed ° with that chunk.
    const QString cut = QString(31, QChar('x')) + QStringLiteral("\u00B0");
    form->ComTextGonder(cut);
    EXPECT_EQ(pty.read(33), QByteArray(31, 'x') + "\xC2\xB0");
    EXPECT_EQ(form->statusPanel(3)->text(), QStringLiteral("Sent: \u00B0"));

    ASSERT_TRUE(form->waitLogWritten(QDeadlineTimer(10000)));
    QFile log(trafficLogPath(tmp.filePath("logs"), QDate(2026, 3, 1), "outgoing"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log decodes as UTF-8 to all three texts, even though the first send went out as Latin-1
    // byte 0xB0. The text log therefore holds the text in UTF-8, not the bytes as they went on the
    // wire.
    EXPECT_EQ(QString::fromUtf8(log.readAll()), reading + reading + cut);
}

// With UTF-8 a switch to HEX shows the UTF-8 bytes of the text, and a switch back decodes them;
// a byte that is not UTF-8 stays one labelled box that goes out as that byte. File lines go out
// in UTF-8 too.
TEST_F(TransmitWindow, Utf8FormatSwitchesAndFileLinesGoThroughTheBytes) {
    form->UTF81->trigger();
    form->EditSend->setPlainText(QStringLiteral("\u00B0C"));
    form->HEX1->trigger();
    // HEX shows the UTF-8 bytes of "°C": C2 B0 43.
    EXPECT_EQ(form->EditSend->toPlainText(), "C2 B0 43");
    form->EditSend->setPlainText("FE 41 C2 B0");
    form->ASCII1->trigger();
    // FE is not valid UTF-8, so it becomes the single character U+DCFE, followed by "A" and the
    // decoded °.
    EXPECT_EQ(form->EditSend->exactText(), QChar(0xDCFE) + QStringLiteral("A\u00B0"));
    form->ButtonSend->click();
    EXPECT_EQ(pty.read(4), QByteArray::fromHex("FE41C2B0"));
    auto* shown = qobject_cast<StatusText*>(form->statusPanel(3));
    ASSERT_NE(shown, nullptr);
    // The undecodable byte is drawn as a bracketed hex box, while the decoded ° shows as a
    // character.
    EXPECT_EQ(shown->shownText(1000), QStringLiteral("Sent: [FE]A\u00B0"));
    form->HEX1->trigger();
    EXPECT_EQ(form->EditSend->toPlainText(), "FE 41 C2 B0");

    form->ASCII1->trigger();
    // Each timer step sends one row in UTF-8: C2 B0 43, then E2 82 AC, with nothing between them
    // in the six bytes read.
    form->DosyaSec(writeFile("lines.txt", QStringLiteral("\u00B0C\n\u20AC\n").toUtf8()));
    form->ButtonSend->click();
    // Calling the timer slot directly stands for one period passing, without waiting for it.
    form->TimerSendPeriodicallyTimer();
    form->TimerSendPeriodicallyTimer();
    EXPECT_EQ(pty.read(6), QByteArray::fromHex("C2B043E282AC"));
}

// With Log Raw Bytes the logs are ".bin" files holding exactly the bytes sent and received,
// every byte value included, with nothing added or converted, whatever the text encoding.
TEST_F(TransmitWindow, RawLogsHoldExactlyTheBytes) {
    // All 256 bytes, written as lowercase hex pairs with trailing spaces, which the HEX box also
    // accepts.
    QByteArray all;
    QString hex;
    for (int b = 0; b < 256; ++b) {
        all.append(char(b));
        hex += QStringLiteral("%1 ").arg(b, 2, 16, QLatin1Char('0'));
    }
    // Raw logging and UTF-8 are chosen before logging starts. The log must still hold the bytes
    // exactly, with no encoding step applied.
    form->LogRaw1->trigger();
    form->UTF81->trigger();
    form->ButtonLogClick();
    const QString dir = tmp.filePath("logs");
    form->EditLogDir->setText(dir);
    form->HEX1->trigger();
    form->EditSend->setPlainText(hex);
    form->ButtonSend->click();
    EXPECT_EQ(pty.read(256), all);
    form->LogKaydetRaw(all, "incoming");
    // Two incoming writes to the same raw log append, giving 256 + 3 bytes.
    form->LogKaydetRaw(all.left(3), "incoming");

    ASSERT_TRUE(form->waitLogWritten(QDeadlineTimer(10000)));
    const QDate day(2026, 3, 1);
    const auto contents = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    };
    // The outgoing raw file is checked by its literal name, with the ".bin" extension; the
    // incoming one through trafficLogPath with TrafficLogFormat::Raw.
    EXPECT_EQ(contents(dir + "/2026-03-01 outgoing.bin"), all);
    EXPECT_EQ(contents(trafficLogPath(dir, day, "incoming", TrafficLogFormat::Raw)),
              all + all.left(3));
    // With raw logging on, the default-format text logs are not created in either direction.
    EXPECT_FALSE(QFile::exists(trafficLogPath(dir, day, "outgoing")));
    EXPECT_FALSE(QFile::exists(trafficLogPath(dir, day, "incoming")));
}

TEST_F(TransmitWindow, ATypedLineBreakIsCrLfInEveryFormat) {
    QTest::keyClicks(form->EditSend, "ab");
    QTest::keyClick(form->EditSend, Qt::Key_Return);
    QTest::keyClicks(form->EditSend, "c");
    form->ButtonSend->click();
    EXPECT_EQ(pty.read(5), "ab\r\nc");
    form->HEX1->trigger();
    // The typed break is held as CR LF, which shows in HEX as 0D 0A.
    EXPECT_EQ(form->EditSend->toPlainText(), "61 62 0D 0A 63");
    form->ASCII1->trigger();
    // Back in ASCII the 0D 0A pair is one line break again (two blocks), and it resends as the
    // same five bytes.
    EXPECT_EQ(form->EditSend->document()->blockCount(), 2) << "a line break again";
    form->ButtonSend->click();
    EXPECT_EQ(pty.read(5), "ab\r\nc");
}

TEST_F(TransmitWindow, NothingToSend) {
    // With an empty box, both Send and Send Periodically show the same warning, and periodic
    // sending does not start: the button stays SEND.
    form->ButtonSend->click();
    form->SendPeriodically1->trigger();
    ASSERT_EQ(messages.shown.size(), 2);
    for (const MessageRequest& m : messages.shown) {
        EXPECT_EQ(m.icon, MessageIcon::Warning);
        EXPECT_EQ(m.caption, "WARNING");
        EXPECT_EQ(m.text, "Nothing to send!");
    }
    EXPECT_EQ(form->ButtonSend->text(), "SEND");
    // A HEX text without one complete pair sends nothing and says nothing.
    form->HEX1->trigger();
    // A lone "4" is no complete pair, so no bytes go out and no message is shown.
    form->EditSend->setPlainText("4");
    form->ButtonSend->click();
    EXPECT_EQ(messages.shown.size(), 2);
    EXPECT_EQ(form->BytesSentCount, 0u);
}

TEST_F(TransmitWindow, AWriteThatFailsStopsTheRestOnce) {
    // The other end goes away right after the second chunk, during the pause.
    QTimer watch;
    // The timer can fire in the middle of ComTextGonder only because the pause between chunks lets
    // events run. It closes the other end once 64 bytes (two chunks) have gone out.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (form->BytesSentCount == 64)
            pty.closeMaster();
    });
    watch.start(1);
    // 100 bytes would be chunks of 32, 32, 32 and 4. The third write fails, the remaining 36 bytes
    // are not counted, and one message is shown.
    form->ComTextGonder(QString(100, QChar('y')));
    EXPECT_EQ(form->BytesSentCount, 64u);
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_EQ(messages.shown[0].caption, "ERROR");
    EXPECT_EQ(messages.shown[0].text, "Unable to write to " + pty.slavePath());
    // The reason: the system's words for the failed write, or the device found gone meanwhile.
    EXPECT_TRUE(messages.shown[0].detail.startsWith(pty.slavePath()) ||
                messages.shown[0].detail.startsWith("Cannot write to " + pty.slavePath() + ": "))
        << messages.shown[0].detail.toStdString();
    // The detail must be more than 20 characters longer than the path, so it carries an actual
    // reason beyond the device name.
    EXPECT_GT(messages.shown[0].detail.size(), pty.slavePath().size() + 20);
}

TEST_F(TransmitWindow, ASendWithoutAnOpenPortFails) {
    form->ButtonConnect->click(); // disconnect
    // After a disconnect the form still names the last port's path in the error.
    form->ComTextGonder("x");
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text, "Unable to write to " + pty.slavePath());
    EXPECT_EQ(messages.shown[0].detail, "The port is not connected.");
}

TEST_F(TransmitWindow, ASendInsideThePauseFinishesInsideIt) {
    // The single shot fires during the pause after the first 32 'a's. "ZZ" goes out there, before
    // the remaining 8 'a's, as the order of the 42 bytes read shows.
    QTimer::singleShot(0, [&] { form->ComTextGonder("ZZ"); });
    form->ComTextGonder(QString(40, QChar('a')));
    EXPECT_EQ(pty.read(42), QByteArray(32, 'a') + "ZZ" + QByteArray(8, 'a'));
}

TEST_F(TransmitWindow, PeriodicSendingUntilStopOrDisconnect) {
    form->EditSend->setPlainText("P");
    form->SendPeriodically1->trigger();
    EXPECT_EQ(form->ButtonSend->text(), "STOP");
    EXPECT_EQ(form->ButtonSend->menu(), nullptr) << "a plain push button while sending";
    // 100 ms is the period when no SendPeriod setting has been written. Nothing is sent until the
    // first tick.
    EXPECT_EQ(form->TimerSendPeriodically->interval(), 100);
    EXPECT_TRUE(form->TimerSendPeriodically->isActive());
    EXPECT_EQ(form->BytesSentCount, 0u) << "nothing at once";
    form->TimerSendPeriodicallyTimer();
    form->TimerSendPeriodicallyTimer();
    EXPECT_EQ(pty.read(2), "PP");
    // The timer is re-armed after each send, so ticking goes on until stopped.
    EXPECT_TRUE(form->TimerSendPeriodically->isActive()) << "armed again after the send";

    form->ButtonConnect->click(); // disconnect
    // A disconnect alone does not stop periodic sending. The next tick finds the port closed,
    // stops, and restores the split button with its menu.
    EXPECT_EQ(form->ButtonSend->text(), "STOP");
    form->TimerSendPeriodicallyTimer();
    EXPECT_EQ(form->ButtonSend->text(), "SEND");
    EXPECT_FALSE(form->TimerSendPeriodically->isActive());
    EXPECT_EQ(form->ButtonSend->menu(), form->PopupMenu1) << "a split button again";

    form->ButtonConnect->click();
    form->SendPeriodically1->trigger();
    // While sending periodically, the button acts as STOP.
    form->ButtonSend->click(); // STOP
    EXPECT_EQ(form->ButtonSend->text(), "SEND");
    EXPECT_FALSE(form->TimerSendPeriodically->isActive());
}

// Notes when each tick of a timer begins, before the timer's own handlers run.
class TickMoments : public QObject {
public:
    // The event filter sees each QEvent::Timer before QTimer's own handling emits timeout, and
    // returning false lets the event through. Times are in ns since construction.
    explicit TickMoments(QTimer* timer) {
        timer->installEventFilter(this);
        clock.start();
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Timer)
            ticksNs.append(clock.nsecsElapsed());
        return false;
    }
    QElapsedTimer clock;
    QList<qint64> ticksNs;
};

TEST_F(TransmitWindow, PeriodicSendingIsNeverEarly) {
    EXPECT_EQ(form->TimerSendPeriodically->timerType(), Qt::PreciseTimer);
    // Period set to 200 ms through the settings before sending starts.
    form->writeSetting("SendPeriod", "200");
    form->EditSend->setPlainText("P");
    TickMoments moments(form->TimerSendPeriodically);
    form->SendPeriodically1->trigger();
    // Waits up to 20 s of real time for six ticks.
    EXPECT_TRUE(QTest::qWaitFor([&] { return moments.ticksNs.size() >= 6; }, 20000));
    form->ButtonSend->click(); // STOP
    EXPECT_EQ(pty.read(6), "PPPPPP");
    // From the start to the first send, and from each send to the next: never under a period.
    constexpr qint64 kPeriodNs = 200'000'000;
    // previous starts at 0, the filter's clock start, which comes just before the trigger, so the
    // first gap measures from the start of sending to the first send.
    qint64 previous = 0;
    for (const qint64 tick : moments.ticksNs) {
        EXPECT_GE(tick - previous, kPeriodNs) << "a gap cut short, at " << tick / 1000000 << " ms";
        previous = tick;
    }
}

TEST_F(TransmitWindow, ThePeriodWindow) {
    // A fresh form reads SendPeriod=0 from the settings file. Being a new form, it must be
    // connected again.
    writeSettingsFile("[Settings]\r\nSendPeriod=0\r\n");
    createForm();
    form->ComboBox1->setEditText(pty.slavePath());
    form->ButtonConnect->click();
    form->EditSend->setPlainText("P");
    form->SendPeriodically1->trigger();
    EXPECT_EQ(form->TimerSendPeriodically->interval(), 1) << "a stored 0 is brought to 1";

    struct Case {
        QString typed;
        int stored;
    };
    // Worked cases: "0" is stored as 1; "2147483647" is capped at 999999999; "99999999999" and "-"
    // both end up as 1; a trailing CR LF from a paste is dropped, leaving 250.
    const Case cases[] = {
        {"5000", 5000}, {"0", 1},        {"2147483647", 999999999}, {"99999999999", 1},
        {"-", 1},       {"250\r\n", 250}}; // a pasted line break is not part of the period
    for (const Case& c : cases) {
        form->ChangeSendPeriod1->trigger();
        auto* window = form->findChild<TFormChangePeriod*>();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->windowTitle(), "Change Send Period");
        // The window has a fixed 263×81 size and is not modal.
        EXPECT_EQ(window->size(), QSize(263, 81));
        EXPECT_FALSE(window->isModal());
        window->SpinEdit1->lineEdit()->setText(c.typed);
        window->Button1->click();
        // OK both writes the period to the settings and re-arms the running timer with it.
        EXPECT_EQ(form->settings().ReadInteger("Settings", "SendPeriod", -1), c.stored);
        EXPECT_EQ(form->TimerSendPeriodically->interval(), c.stored);
        EXPECT_TRUE(form->TimerSendPeriodically->isActive());
        delete window; // closed windows delete themselves later
    }

    // Cancel, Escape and the close box write nothing.
    const QByteArray before = readSettingsFile();
    // The three ways are the Cancel button, the Escape key and the close box. The settings file's
    // bytes must match what they were before all three.
    for (int way = 0; way < 3; ++way) {
        form->ChangeSendPeriod1->trigger();
        auto* window = form->findChild<TFormChangePeriod*>();
        window->show();
        window->SpinEdit1->lineEdit()->setText("777");
        if (way == 0)
            window->Button2->click();
        else if (way == 1)
            QTest::keyClick(window, Qt::Key_Escape);
        else
            window->close();
        EXPECT_FALSE(window->isVisible());
        delete window;
    }
    EXPECT_EQ(readSettingsFile(), before);
}

TEST_F(TransmitWindow, FileRowsOnePerPeriodThenStop) {
    // Loading a file switches to file mode: the text box is hidden and the file panel shown; the
    // File button is disabled while the Text button is enabled; the split menu is removed; and the
    // path is saved as FilePath. CR LF lines become rows A, B and C.
    form->DosyaSec(writeFile("abc.txt", "A\r\nB\r\nC\r\n"));
    EXPECT_TRUE(form->EditSend->isHidden());
    EXPECT_FALSE(form->PanelFile->isHidden());
    EXPECT_FALSE(form->ButtonFile->isEnabled());
    EXPECT_TRUE(form->ButtonText->isEnabled());
    EXPECT_EQ(form->ButtonSend->menu(), nullptr);
    EXPECT_EQ(form->ListView1Model->stringList(), QStringList({"A", "B", "C"}));
    EXPECT_TRUE(readSettingsFile().contains("FilePath=" + tmp.filePath("abc.txt").toUtf8()));

    // In file mode, Send starts periodic sending of the rows, and Text stays disabled while it
    // runs.
    form->ButtonSend->click();
    EXPECT_EQ(form->ButtonSend->text(), "STOP");
    EXPECT_FALSE(form->ButtonText->isEnabled());
    for (int tick = 0; tick < 3; ++tick)
        form->TimerSendPeriodicallyTimer();
    EXPECT_EQ(pty.read(3), "ABC");
    EXPECT_EQ(form->ButtonSend->text(), "STOP");
    // The tick after the last row sends nothing and stops. With Auto Close off, the program is not
    // ended.
    form->TimerSendPeriodicallyTimer(); // the end of the list
    EXPECT_EQ(form->ButtonSend->text(), "SEND");
    EXPECT_TRUE(form->ButtonText->isEnabled());
    EXPECT_FALSE(form->TimerSendPeriodically->isActive());
    EXPECT_EQ(terminations, 0);
}

// A remembered file that is a FIFO or a device must neither hang start-up nor eat memory: it
// is a file that cannot be read, said once, and the program starts in text mode.
TEST_F(TransmitWindow, ARememberedSpecialFileIsRefusedAtStartUp) {
    const QString fifo = tmp.filePath("fifo");
    // mkfifo makes a FIFO and /dev/zero is a character device. Reading either as a list could
    // block or never end, so both are refused with a single message.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& path : {fifo, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        messages.shown.clear();
        writeSettingsFile("[Settings]\r\nFilePath=" + path.toUtf8() + "\r\n");
        createForm();
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].text, "Cannot open file \"" + path + "\". Not a regular file.");
        EXPECT_FALSE(form->EditSend->isHidden());
        EXPECT_EQ(form->ListView1Model->rowCount(), 0);
        // The refused path stays in the settings; only this start falls back to text mode.
        EXPECT_TRUE(readSettingsFile().contains("FilePath=" + path.toUtf8()))
            << "the remembered path stays";
    }
}

// settings.ini holds one value a line, so a file whose name holds a line break cannot be
// remembered: it is loaded, the user is told so, and the next start opens no file.
TEST_F(TransmitWindow, AFileNameWithALineBreakLoadsAndTheUserIsToldItIsNotRemembered) {
    // One name holds an LF and one a CR; both are cases the one-value-per-line settings file
    // cannot store.
    for (const QString& name : {QStringLiteral("two\nlines.txt"), QStringLiteral("cr\rname.txt")}) {
        SCOPED_TRACE(name.toStdString());
        messages.shown.clear();
        chosenFile = writeFile(name, "A\nB\n");
        // Back in text mode first, because the File button is disabled while in file mode. The
        // click then loads chosenFile.
        form->ButtonTextClick();
        form->ButtonFile->click();
        EXPECT_EQ(form->ListView1Model->stringList(), QStringList({"A", "B"}));
        EXPECT_FALSE(form->PanelFile->isHidden());
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
        EXPECT_EQ(messages.shown[0].text,
                  "The file is loaded, but Brevane cannot remember it for the next start: its "
                  "name contains a line break, which the settings file cannot hold. Rename the "
                  "file without the line break to have it remembered.\n\n" +
                      chosenFile);
        // FilePath is written empty, so no path is stored for the next start.
        EXPECT_TRUE(readSettingsFile().contains("FilePath=\r\n"));
    }
    // A file remembered before is not opened in its place either.
    form->DosyaSec(writeFile("one.txt", "1\n"));
    EXPECT_TRUE(readSettingsFile().contains("one.txt"));
    form->DosyaSec(chosenFile);
    EXPECT_TRUE(readSettingsFile().contains("FilePath=\r\n"));

    messages.shown.clear();
    // A new form reading the empty FilePath starts in text mode without a message.
    createForm(); // the next start: text mode, nothing said
    EXPECT_FALSE(form->EditSend->isHidden());
    EXPECT_EQ(form->ListView1Model->rowCount(), 0);
    EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(TransmitWindow, AutoRepeatAndAutoClose) {
    form->DosyaSec(writeFile("abc.txt", "A\nB\nC"));
    form->CheckBoxRepeat->click();
    form->ButtonSend->click();
    // Nine ticks give A, B, C, an empty end-of-list tick, then A, B, C, another end tick, then A:
    // seven bytes.
    for (int tick = 0; tick < 9; ++tick) // A B C, end of list, A B C, end of list, A
        form->TimerSendPeriodicallyTimer();
    EXPECT_EQ(pty.read(7, 200), "ABCABCA") << "one silent tick between rounds";
    EXPECT_EQ(form->ButtonSend->text(), "STOP");

    form->ButtonSend->click(); // STOP
    // Auto Close is greyed out while Auto Repeat is on. Once Close is checked, Repeat is greyed
    // out in turn; both choices are saved to the settings.
    EXPECT_FALSE(form->CheckBoxClose->isEnabled()) << "greyed out while Auto Repeat is on";
    form->CheckBoxRepeat->click();
    form->CheckBoxClose->click();
    EXPECT_FALSE(form->CheckBoxRepeat->isChecked());
    EXPECT_FALSE(form->CheckBoxRepeat->isEnabled());
    EXPECT_TRUE(readSettingsFile().contains("FileAutoRepeat=OFF\r\nFileAutoClose=ON\r\n"));
    form->ButtonSend->click();
    for (int tick = 0; tick < 3; ++tick)
        form->TimerSendPeriodicallyTimer();
    EXPECT_EQ(terminations, 0);
    // The fourth tick finds the end of the list and, with Auto Close on, ends the program once,
    // counted by the fixture.
    form->TimerSendPeriodicallyTimer();
    EXPECT_EQ(terminations, 1) << "ends like File > Exit after the last row";
    // Unchecking Close makes Repeat available again, still unchecked.
    form->CheckBoxClose->click();
    EXPECT_TRUE(form->CheckBoxRepeat->isEnabled());
    EXPECT_FALSE(form->CheckBoxRepeat->isChecked());
}

TEST_F(TransmitWindow, FileModeAndTheListCommands) {
    const QString first = writeFile("one.txt", "1\n2\n3\n");
    form->DosyaSec(first);
    // FF FE is the UTF-16 little-endian byte order mark. The following bytes are "x", LF and "y"
    // in UTF-16LE, so they load as rows "x" and "y".
    form->DosyaSec(writeFile("two.txt", QByteArray("\xFF\xFE"
                                                   "x\0\n\0y\0",
                                                   8)));
    EXPECT_EQ(form->ListView1Model->stringList(), QStringList({"x", "y"}));

    // A file that exists but cannot be read: a message, and nothing changes.
    form->DosyaSec(tmp.path());
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
    EXPECT_EQ(form->ListView1Model->stringList(), QStringList({"x", "y"}));
    EXPECT_TRUE(readSettingsFile().contains("two.txt"));
    form->DosyaSec(tmp.filePath("missing.txt")); // silently nothing
    EXPECT_EQ(messages.shown.size(), 1);

    // Delete removes the current row, here the first one ("x"). Delete All then empties the list.
    form->ListView1->setCurrentIndex(form->ListView1Model->index(0, 0));
    form->Delete1->trigger();
    EXPECT_EQ(form->ListView1Model->stringList(), QStringList({"y"}));
    form->DeleteAll1->trigger();
    EXPECT_TRUE(form->ListView1Model->stringList().isEmpty());

    form->ButtonTextClick();
    EXPECT_FALSE(form->EditSend->isHidden());
    EXPECT_TRUE(form->PanelFile->isHidden());
    EXPECT_TRUE(form->ButtonFile->isEnabled());
    EXPECT_FALSE(form->ButtonText->isEnabled());
    EXPECT_EQ(form->ButtonSend->menu(), form->PopupMenu1);
    // Leaving file mode clears the remembered FilePath.
    EXPECT_TRUE(readSettingsFile().contains("FilePath=\r\n"));

    // The File button loads chosenFile, here one.txt, so its three rows come back.
    chosenFile = first;
    form->ButtonFile->click();
    EXPECT_EQ(form->ListView1Model->stringList(), QStringList({"1", "2", "3"}));
}

TEST_F(TransmitWindow, AnEmptyListEndsAtTheFirstTick) {
    // An empty file gives an empty list. The first tick finds the end at once and stops, having
    // sent no bytes.
    form->DosyaSec(writeFile("empty.txt", ""));
    form->ButtonSend->click();
    form->TimerSendPeriodicallyTimer();
    EXPECT_EQ(form->ButtonSend->text(), "SEND");
    EXPECT_EQ(form->BytesSentCount, 0u);
}

} // namespace
