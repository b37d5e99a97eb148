#include "port/linuxserialdevice.h"
#include "receive/readpane.h"
#include "support/appformfixture.h"
#include "support/pseudoterminal.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <memory>
#include <vector>

namespace {

class PortSessionWindow : public AppFormFixture {
protected:
    // Every test needs a working pty pair; without one the whole fixture stops here.
    void SetUp() override { ASSERT_TRUE(pty.isValid()); }

    TAppForm& formOn(const QString& port) {
        TAppForm& f = createForm();
        f.ComboBox1->setEditText(port);
        return f;
    }

    // Every row of the connected / disconnected states.
    static void expectConnected(TAppForm& f, bool connected, const QString& port = QString()) {
        EXPECT_EQ(f.PortConnected, connected);
        EXPECT_EQ(f.PortHandle() != nullptr, connected);
        // A reader object exists only between connect and disconnect, so its presence is checked
        // against the same flag as the handle.
        EXPECT_EQ(f.portSession().reader() != nullptr, connected) << "read while connected";
        EXPECT_EQ(f.statusPanel(0)->text(), connected ? "Connected: " + port : QString());
        EXPECT_EQ(f.ButtonConnect->text(), connected ? "DISCONNECT" : "CONNECT");
        EXPECT_EQ(f.ButtonWand->isEnabled(), !connected);
        for (QComboBox* box : {f.ComboBox1, f.ComboBox2, f.ComboBox3, f.ComboBox4, f.ComboBox5})
            EXPECT_EQ(box->isEnabled(), !connected) << box->objectName().toStdString();
        EXPECT_EQ(f.EditSend->isEnabled(), connected);
        EXPECT_EQ(f.ButtonSend->isEnabled(), connected);
        // Just connected: the first display tick is due to show the counters.
        EXPECT_EQ(f.TimerDisplay->isActive(), connected);
        // The notifier is checked for being both present and enabled, because either one alone
        // would still leave the window without reads.
        EXPECT_EQ(f.ReadPortNotifier != nullptr && f.ReadPortNotifier->isEnabled(), connected);
    }

    // Runs read ticks until the window has taken `count` bytes from the reader.
    static QString takeReceived(TAppForm& f, qsizetype count) {
        // The reader fills its queue on its own thread, so this loop only needs to take what is
        // queued. It calls the read tick by hand and sleeps 1 ms between tries, for at most 5 s,
        // then returns whatever was gathered so the caller's comparison shows any shortfall.
        const QDeadlineTimer deadline(5000);
        while (f.PendingReceived.size() < count && !deadline.hasExpired()) {
            f.TimerReadPortTimer();
            QThread::msleep(1);
        }
        return f.PendingReceived;
    }

    // Whether the line is free again: another program could open it now.
    bool lineIsFree(const QString& path) {
        // open() returns false when it succeeds, as the holder asserts elsewhere in this file rely
        // on. A second open that succeeds therefore means the window has let the line go, and this
        // probe closes it again at once.
        LinuxSerialDevice other(path);
        const bool free = !other.open();
        other.close();
        return free;
    }

    PseudoTerminal pty;
};

TEST_F(PortSessionWindow, ConnectAndDisconnect) {
    TAppForm& f = formOn(pty.slavePath());
    // The counters and panel 3 are given non-zero values first, so the checks after connect prove
    // that connecting resets them and that disconnecting empties panel 3.
    f.BytesReadCount = 7;
    f.BytesSentCount = 9;
    f.statusPanel(3)->setText("Sent: x");
    f.ButtonConnect->click();
    expectConnected(f, true, pty.slavePath());
    EXPECT_EQ(f.BytesReadCount, 0u);
    EXPECT_EQ(f.BytesSentCount, 0u);
    // With the form's default settings, the session builds this mode string.
    EXPECT_EQ(f.portSession().lastModeString(), "baud=9600 parity=n data=8 stop=1");
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_FALSE(lineIsFree(pty.slavePath())) << "held for exclusive use";

    // Bytes flow both ways, all 256 values, unchanged.
    QByteArray all(256, Qt::Uninitialized);
    for (int i = 0; i < 256; ++i)
        all[i] = char(i);
    pty.write(all);
    // Each received byte becomes one Latin-1 character, so all 256 values must come back as
    // fromLatin1 of the same array.
    EXPECT_EQ(takeReceived(f, 256), QString::fromLatin1(all));
    DeviceError error;
    // The write goes straight through the port handle rather than the Send button, so only the
    // device layer is tested here.
    EXPECT_EQ(f.PortHandle()->write(all.constData(), all.size(), &error), all.size());
    EXPECT_EQ(pty.read(256), all);

    f.ButtonConnect->click();
    expectConnected(f, false);
    EXPECT_TRUE(f.statusPanel(3)->text().isEmpty());
    EXPECT_TRUE(lineIsFree(pty.slavePath()));
    // The counters keep their values on disconnect.
    f.BytesReadCount = 3;
    f.ComKapa();
    EXPECT_EQ(f.BytesReadCount, 3u);
}

TEST_F(PortSessionWindow, ConnectingAppliesTheLineSettings) {
    struct Case {
        const char *baud, *stop;
        // Pointer to the flow-control action that the case triggers on a fresh form.
        QAction* TAppForm::*option;
        std::uint32_t speed;
        tcflag_t cflagSet, iflagSet;
    };
    const Case cases[] = {
        {"9600", "1", &TAppForm::TOOFF, 9600, 0, 0},
        {"14400", "2", &TAppForm::XONON, 14400, CSTOPB, IXON | IXOFF},
        {"256000", "1.5", &TAppForm::OCTSON, 256000, CSTOPB | CRTSCTS, 0},
        {"115200", "1", &TAppForm::RTSHS, 115200, CRTSCTS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.baud);
        TAppForm& f = formOn(pty.slavePath());
        f.ComboBox2->setEditText(c.baud);
        // The 1.5 stop-bit case is given 5 data bits, because the failing cases below reject 1.5
        // with 6. Every other case uses 8, and both "2" and "1.5" are expected to set CSTOPB.
        f.ComboBox4->setEditText(std::string(c.stop) == "1.5" ? "5" : "8");
        f.ComboBox5->setEditText(c.stop);
        (f.*c.option)->trigger();
        f.ButtonConnect->click();
        ASSERT_TRUE(f.PortConnected) << messages.shown.value(0).detail.toStdString();
        const termios t = pty.slaveAttributes();
        EXPECT_EQ(pty.slaveSpeed(), c.speed);
        // Only the stop and hardware-flow bits are masked in, so other cflag bits the driver sets
        // cannot fail the case.
        EXPECT_EQ(t.c_cflag & (CSTOPB | CRTSCTS), c.cflagSet);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF), c.iflagSet);
        // ICANON and ECHO must both be clear, which means the line is in raw mode and bytes pass
        // unprocessed.
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u) << "raw";
        f.ButtonConnect->click();
    }
}

TEST_F(PortSessionWindow, SettingsTheLineCannotTakeFailSetupAndCloseThePort) {
    struct Case {
        const char *baud, *data, *stop;
    };
    // These cases are a baud with letters in it, a zero, a negative value, one too large, data
    // bits of 4 and 9, stop bits of 3, 1.5 stop bits with 6 data bits, and 2 stop bits with 5 data
    // bits. Each case must give exactly one "Unable to setup" error and leave the line closed and
    // free.
    const Case cases[] = {{"96OO", "8", "1"},        {"0", "8", "1"},      {"-9600", "8", "1"},
                          {"99999999999", "8", "1"}, {"9600", "4", "1"},   {"9600", "9", "1"},
                          {"9600", "8", "3"},        {"9600", "6", "1.5"}, {"9600", "5", "2"}};
    TAppForm& f = formOn(pty.slavePath());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.baud) + " " + c.data + " " + c.stop);
        f.ComboBox2->setEditText(c.baud);
        f.ComboBox4->setEditText(c.data);
        f.ComboBox5->setEditText(c.stop);
        // The message list is cleared for each case, so the size check counts only this connect's
        // messages.
        messages.shown.clear();
        f.ButtonConnect->click();
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Error);
        EXPECT_EQ(messages.shown[0].caption, "ERROR");
        EXPECT_EQ(messages.shown[0].text, "Unable to setup " + pty.slavePath());
        EXPECT_FALSE(messages.shown[0].detail.isEmpty());
        expectConnected(f, false);
        EXPECT_TRUE(lineIsFree(pty.slavePath()));
    }
}

TEST_F(PortSessionWindow, PortsThatCannotBeOpened) {
    // The holder opens the slave first (false means success), so the window's open fails on a busy
    // line. The missing path fails because there is nothing to open.
    LinuxSerialDevice holder(pty.slavePath());
    ASSERT_FALSE(holder.open());
    const QString missing = tmp.filePath("no-such-port");
    for (const QString& port : {missing, pty.slavePath()}) {
        SCOPED_TRACE(port.toStdString());
        TAppForm& f = formOn(port);
        messages.shown.clear();
        f.ButtonConnect->click();
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].caption, "ERROR");
        EXPECT_EQ(messages.shown[0].text, "Unable to connect to " + port);
        EXPECT_FALSE(messages.shown[0].detail.isEmpty());
        expectConnected(f, false);
    }
}

TEST_F(PortSessionWindow, LoopbackPortEchoes) {
    TAppForm& f = formOn("loop://");
    f.ButtonConnect->click();
    expectConnected(f, true, "loop://");
    DeviceError error;
    EXPECT_EQ(f.PortHandle()->write("PING", 4, &error), 4);
    EXPECT_EQ(takeReceived(f, 4), "PING");
}

TEST_F(PortSessionWindow, AdvancedTicksChooseTheTokens) {
    TAppForm& f = formOn("loop://");
    const QByteArray fileBefore = readSettingsFile();
    f.DTRHS->trigger();
    f.DTRON->trigger();
    f.RTSHS->trigger();
    f.RTSTG->trigger();
    // Triggering the item that is already ticked in an exclusive group leaves it ticked; it does
    // not untick it.
    f.RTSTG->trigger(); // the ticked item again: the group stays as it is
    for (QAction* item : {f.TOON, f.XONON, f.ODSRON, f.OCTSON, f.IDSRON})
        item->trigger();
    EXPECT_TRUE(f.DTRON->isChecked());
    EXPECT_FALSE(f.DTRHS->isChecked());
    EXPECT_FALSE(f.DTROFF->isChecked());
    EXPECT_TRUE(f.RTSTG->isChecked());
    EXPECT_FALSE(f.RTSHS->isChecked());
    f.ButtonConnect->click();
    // Each option appears after the base settings in a fixed order, and the DTR and RTS entries
    // reflect the last choice in each group.
    EXPECT_EQ(f.portSession().lastModeString(),
              "baud=9600 parity=n data=8 stop=1 to=on xon=on odsr=on octs=on dtr=on rts=tg "
              "idsr=on");
    EXPECT_EQ(readSettingsFile(), fileBefore) << "the options are never stored";

    // A change while connected waits for the next connect.
    f.XONOFF->trigger();
    // The mode string still holds the connect-time value, which proves the new choice was not
    // applied to the open line.
    EXPECT_TRUE(f.portSession().lastModeString().contains(" xon=on"));
    f.ButtonConnect->click();
    f.ButtonConnect->click();
    EXPECT_FALSE(f.portSession().lastModeString().contains(" xon=on"));
}

TEST_F(PortSessionWindow, AutoDetectPicksTheFirstPortThatOpens) {
    PseudoTerminal held, second;
    LinuxSerialDevice holder(held.slavePath());
    ASSERT_FALSE(holder.open());
    // The list runs from a missing file, to a held line, to a free pty, to a second free pty. The
    // wand must stop at the first that opens and set up, and must never reach the fourth.
    portList = {tmp.filePath("missing"), held.slavePath(), pty.slavePath(), second.slavePath()};
    TAppForm& f = formOn("COM1");
    f.ButtonWand->click();
    EXPECT_TRUE(messages.shown.isEmpty());
    EXPECT_EQ(f.ComboBox1->currentText(), pty.slavePath());
    EXPECT_EQ(f.settings().ReadString("Settings", "Port", ""), pty.slavePath());
    // The chosen port is saved at once, as a CRLF-terminated line in the settings file.
    EXPECT_TRUE(readSettingsFile().contains("Port=" + pty.slavePath().toUtf8() + "\r\n"));
    // Detection only probes: the window stays disconnected and the found line is released.
    expectConnected(f, false);
    EXPECT_TRUE(lineIsFree(pty.slavePath()));
}

TEST_F(PortSessionWindow, AutoDetectWarnsWhenNoPortOpens) {
    LinuxSerialDevice holder(pty.slavePath());
    ASSERT_FALSE(holder.open());
    PseudoTerminal free;
    struct Case {
        QStringList ports;
        QString baud;
    };
    const Case cases[] = {
        {{tmp.filePath("missing"), pty.slavePath()}, "9600"}, // missing, held
        {{free.slavePath()}, "fast"},                         // opens, but setup fails
    };
    for (const Case& c : cases) {
        portList = c.ports;
        TAppForm& f = formOn("typed-name");
        f.ComboBox2->setEditText(c.baud);
        messages.shown.clear();
        f.ButtonWand->click();
        ASSERT_EQ(messages.shown.size(), 1);
        EXPECT_EQ(messages.shown[0].icon, MessageIcon::Warning);
        EXPECT_EQ(messages.shown[0].caption, "WARNING");
        EXPECT_EQ(messages.shown[0].text, "No port detected!");
        // After a failed detection the typed port name is kept.
        EXPECT_EQ(f.ComboBox1->currentText(), "typed-name");
        expectConnected(f, false);
    }
}

TEST_F(PortSessionWindow, AVanishedDeviceLeavesTheWindowConnected) {
    TAppForm& f = formOn(pty.slavePath());
    f.ButtonConnect->click();
    pty.closeMaster();
    // This loop only sleeps and runs no events, so only the reader sees the hang-up. The window
    // keeps its connected state, and a write through the handle fails.
    const QDeadlineTimer deadline(5000);
    while (!f.portSession().reader()->hasEnded() && !deadline.hasExpired())
        QThread::msleep(1);
    EXPECT_TRUE(f.portSession().reader()->hasEnded());
    DeviceError error;
    EXPECT_LT(f.PortHandle()->write("x", 1, &error), 1);
    expectConnected(f, true, pty.slavePath());
    // Closing the window tears the session down even though the device is already gone.
    f.close(); // closing the window closes the port
    expectConnected(f, false);
}

// Waits (briefly, tolerantly) for the event loop to deliver what `done` looks for.
bool processEventsUntil(const std::function<bool()>& done, int timeoutMs = 3000) {
    // done() is checked once more after the deadline, so the caller's assertion reports the final
    // state rather than a stale one.
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

TEST_F(PortSessionWindow, ReadsWhenTheLineHasDataAndTheDisplayTickSleepsWhenIdle) {
    TAppForm& f = formOn(pty.slavePath());
    f.ButtonConnect->click();
    // The first tick after a connect shows the counters. A second tick with nothing new stops the
    // timer, so an idle line costs no ticks.
    f.TimerDisplayTimer(); // shows the counters of the new connection
    EXPECT_EQ(f.statusPanel(1)->text(), "Bytes Read: 0");
    f.TimerDisplayTimer(); // nothing new: the tick stops until something happens
    EXPECT_FALSE(f.TimerDisplay->isActive());

    pty.write("ping");
    // Only the event loop runs here, with no manual read tick, so the notifier alone must bring
    // the bytes in and restart the display timer.
    ASSERT_TRUE(processEventsUntil([&] { return f.BytesReadCount == 4; }));
    EXPECT_TRUE(f.TimerDisplay->isActive());
    ASSERT_TRUE(processEventsUntil([&] { return f.Memo1->toPlainText() == "ping"; }));
    EXPECT_EQ(f.statusPanel(1)->text(), "Bytes Read: 4");
    ASSERT_TRUE(processEventsUntil([&] { return !f.TimerDisplay->isActive(); }));

    f.EditSend->setPlainText("ab");
    f.ButtonSend->click();
    EXPECT_TRUE(f.TimerDisplay->isActive()) << "a send wakes the display tick";
    ASSERT_TRUE(processEventsUntil([&] { return f.statusPanel(2)->text() == "Bytes Sent: 2"; }));
}

TEST_F(PortSessionWindow, UnpluggedDeviceIsOpenedAgainWithTheSameSettingsWhenItComesBack) {
    // A link stands for the device: the same name leads to another line after the "replug".
    const QString link = tmp.filePath("ttyLINK");
    // ttyLINK plays the part of a device name whose target can change while the name stays the
    // same.
    ASSERT_TRUE(QFile::link(pty.slavePath(), link));
    TAppForm& f = formOn(link);
    f.ComboBox2->setEditText("19200");
    f.ButtonConnect->click();
    ASSERT_TRUE(f.PortConnected);

    pty.closeMaster();
    ASSERT_TRUE(processEventsUntil([&] { return f.DeviceGone; }));
    EXPECT_TRUE(f.PortConnected);
    EXPECT_EQ(f.ButtonConnect->text(), "DISCONNECT");
    EXPECT_EQ(f.PortHandle(), nullptr);
    EXPECT_EQ(f.ReadPortNotifier, nullptr) << "a hung-up descriptor would wake the window for ever";
    EXPECT_EQ(f.statusPanel(0)->text(), "Connected: " + link + " (device gone, waiting)");
    EXPECT_EQ(f.statusPanel(0)->toolTip(), f.statusPanel(0)->text());
    // The reconnect timer runs only because the port was named through a link; see the pty-number
    // test below, where it stays off.
    EXPECT_TRUE(f.TimerReconnect->isActive());

    f.EditSend->setPlainText("x");
    f.ButtonSend->click();
    // While the device is gone, a send reports the gone-device detail instead of trying to write.
    ASSERT_EQ(messages.shown.size(), 1);
    EXPECT_EQ(messages.shown[0].text, "Unable to write to " + link);
    EXPECT_EQ(messages.shown[0].detail,
              link + ": the device is gone (unplugged or closed at its other end); it is opened "
                     "again once it is back");

    // Called directly rather than waiting on the timer. The link still points at the closed slave,
    // so nothing opens.
    f.TimerReconnectTimer(); // still gone: the link leads nowhere that opens
    EXPECT_TRUE(f.DeviceGone);

    PseudoTerminal replugged;
    ASSERT_TRUE(QFile::remove(link));
    // Made anew some time later, as whoever made it does: a link's change time has the
    // granularity of the kernel's tick.
    QThread::msleep(20);
    ASSERT_TRUE(QFile::link(replugged.slavePath(), link));
    f.TimerReconnectTimer();
    EXPECT_FALSE(f.DeviceGone);
    EXPECT_FALSE(f.TimerReconnect->isActive());
    // The time in the status text comes from the fixture's clock, which is set to 14:05:00.
    EXPECT_EQ(f.statusPanel(0)->text(), "Connected: " + link + " (device back at 14:05:00)");
    // The reopened line has the 19200 baud chosen before the unplug, read from the kernel through
    // the new descriptor.
    EXPECT_EQ(PseudoTerminal::kernelOutSpeed(f.PortHandle()->readDescriptor()), 19200u);

    replugged.write("back");
    ASSERT_TRUE(processEventsUntil([&] { return f.BytesReadCount == 4; }));
    f.EditSend->setPlainText("on");
    f.ButtonSend->click();
    EXPECT_EQ(replugged.read(2), "on");
    // The count is still one, so the send after the reopen raised no new message.
    EXPECT_EQ(messages.shown.size(), 1);

    f.ButtonConnect->click(); // a disconnect ends the waiting too
    expectConnected(f, false);
    EXPECT_FALSE(f.TimerReconnect->isActive());
}

// A pseudo-terminal's own number goes to the next terminal opened, perhaps a user's shell:
// one that was opened by that name and closed is never opened again behind the user's back.
TEST_F(PortSessionWindow, APseudoTerminalNamedByItsNumberIsNotTakenBackWhenTheNumberIsReused) {
    TAppForm& f = formOn(pty.slavePath());
    f.ButtonConnect->click();
    ASSERT_TRUE(f.PortConnected);
    // A port named by its own pty path cannot be reopened. The status therefore shows "(device
    // gone)" without "waiting", and the reconnect timer stays off.
    EXPECT_FALSE(f.portSession().canReopen());

    const QString path = pty.slavePath();
    pty.closeMaster();
    ASSERT_TRUE(processEventsUntil([&] { return f.DeviceGone; }));
    EXPECT_EQ(f.statusPanel(0)->text(), "Connected: " + path + " (device gone)");
    EXPECT_FALSE(f.TimerReconnect->isActive());

    // Neither a reconnect tick nor a port list refresh may pick up the new terminal that probably
    // took the same path.
    PseudoTerminal next; // the kernel hands out the lowest free number, very likely the same
    f.TimerReconnectTimer();
    f.refreshPortList();
    EXPECT_TRUE(f.DeviceGone);
    EXPECT_EQ(f.PortHandle(), nullptr);
    f.ButtonConnect->click(); // disconnecting still works
    expectConnected(f, false);
}

// A link left standing over a pseudo-terminal that closed leads to the next terminal given
// that number, perhaps someone's shell: it is not followed until the link is made anew.
TEST_F(PortSessionWindow, AStaleLinkToAReusedPseudoTerminalNumberIsNotFollowed) {
    const QString link = tmp.filePath("ttyV0");
    const QString number = pty.slavePath();
    ASSERT_TRUE(QFile::link(number, link));
    TAppForm& f = formOn(link);
    f.ButtonConnect->click();
    ASSERT_TRUE(f.PortConnected);
    // Named through a link, the same pty becomes reopenable, unlike the previous test.
    ASSERT_TRUE(f.portSession().canReopen());

    pty.close();
    ASSERT_TRUE(processEventsUntil([&] { return f.DeviceGone; }));
    // The kernel gives out the lowest free number: open terminals until one has it.
    std::vector<std::unique_ptr<PseudoTerminal>> others;
    // Up to 64 terminals are opened until one gets the old number back. The test is skipped if
    // another program already holds that number.
    while (others.size() < 64 && (others.empty() || others.back()->slavePath() != number))
        others.push_back(std::make_unique<PseudoTerminal>());
    if (others.back()->slavePath() != number)
        GTEST_SKIP() << "another program holds " << number.toStdString();
    PseudoTerminal& stranger = *others.back();

    // The link still points at the old number, now held by the stranger. The window must keep
    // waiting and not open it, and the bytes written to it must never reach the counters or the
    // pane.
    f.TimerReconnectTimer();
    EXPECT_TRUE(f.DeviceGone) << "the stranger's terminal must not be opened";
    EXPECT_EQ(f.PortHandle(), nullptr);
    EXPECT_TRUE(f.TimerReconnect->isActive()) << "still waiting for the link to be made anew";
    stranger.write("secret");
    QThread::msleep(20);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.BytesReadCount, 0u);
    EXPECT_TRUE(f.Memo1->isEmpty());

    // Made anew (socat started again): followed, to whatever it now names.
    PseudoTerminal socat;
    ASSERT_TRUE(QFile::remove(link));
    // The 20 ms pause gives the new link a change time the session can tell apart from the old
    // one, as the earlier link test explains.
    QThread::msleep(20);
    ASSERT_TRUE(QFile::link(socat.slavePath(), link));
    f.TimerReconnectTimer();
    ASSERT_FALSE(f.DeviceGone);
    socat.write("hello");
    ASSERT_TRUE(processEventsUntil([&] { return f.BytesReadCount == 5; }));
}

TEST_F(PortSessionWindow, DeviceIsKnownAgainByItsStableNameUnderAnotherPath) {
    QDir().mkpath(tmp.filePath("by-id"));
    const QString stable = tmp.filePath("by-id/usb-Maker_Adapter_A1B2-if00-port0");
    ASSERT_TRUE(QFile::link(pty.slavePath(), stable));
    TAppForm& f = formOn(pty.slavePath());
    f.ButtonConnect->click();
    ASSERT_TRUE(f.PortConnected);
    // Though connected by its /dev path, the session records the stable link that resolves to the
    // same line as the device's identity.
    EXPECT_EQ(f.portSession().identityPath(), stable);

    pty.closeMaster();
    ASSERT_TRUE(processEventsUntil([&] { return f.DeviceGone; }));
    PseudoTerminal replugged; // comes back under another /dev name
    // A different path is required, so that only the stable name can lead the session back to the
    // device.
    ASSERT_NE(replugged.slavePath(), pty.slavePath());
    ASSERT_TRUE(QFile::remove(stable));
    ASSERT_TRUE(QFile::link(replugged.slavePath(), stable));
    f.TimerReconnectTimer();
    ASSERT_FALSE(f.DeviceGone);
    replugged.write("same device");
    // "same device" is 11 bytes, so the counter reaching 11 proves the reopened line is being
    // read.
    ASSERT_TRUE(processEventsUntil([&] { return f.BytesReadCount == 11; }));
}

} // namespace
