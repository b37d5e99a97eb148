// The control-line calls of the termios device (through a pseudo-terminal given lines by
// FakeModemLines, and without them) and of loop://.

#include "port/linuxserialdevice.h"
#include "port/loopbackdevice.h"

#include "fakemodemlines.h"
#include "support/pseudoterminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <sys/ioctl.h>

using namespace std::chrono_literals;

namespace {

// Gives each test a pseudo-terminal with fake lines and opens the device on its slave side;
// members are built in the order declared, so fake and device find pty ready.
class LinesThroughPseudoTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.isValid());
        // A false DeviceError means success.
        ASSERT_FALSE(device.open());
    }
    PseudoTerminal pty;
    FakeModemLines fake{pty.slaveFd()};
    LinuxSerialDevice device{pty.slavePath()};
};

TEST_F(LinesThroughPseudoTerminal, SetsOnlyTheOutputsInTheMask) {
    struct Case {
        unsigned mask, state;
        int expected; // TIOCM bits after the call, each row starting where the last ended
    };
    // Rows run in order on the same lines: the second drops DTR and keeps RTS, the third drops RTS
    // and leaves DTR low, the fourth raises only DTR despite an all-ones state.
    const Case cases[] = {
        {ModemLine::Dtr | ModemLine::Rts, ModemLine::Dtr | ModemLine::Rts, TIOCM_DTR | TIOCM_RTS},
        {ModemLine::Dtr, 0, TIOCM_RTS},
        {ModemLine::Rts, ModemLine::Dtr, 0},               // DTR is not in the mask
        {ModemLine::Dtr | ModemLine::Cts, ~0u, TIOCM_DTR}, // inputs cannot be set
        {ModemLine::Rts, ModemLine::Rts, TIOCM_DTR | TIOCM_RTS},
        {ModemLine::Dtr | ModemLine::Rts, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mask " << c.mask << " state " << c.state);
        EXPECT_FALSE(device.setLines(c.mask, c.state));
        EXPECT_EQ(c.expected, fake.bits());
        // Starts as all ones, so a read that leaves bits set shows up.
        unsigned read = ~0u;
        EXPECT_FALSE(device.lines(&read));
        // Inputs stay low on the fake, so only the DTR and RTS bits read back.
        EXPECT_EQ(((c.expected & TIOCM_DTR) ? ModemLine::Dtr : 0u) |
                      ((c.expected & TIOCM_RTS) ? ModemLine::Rts : 0u),
                  read);
    }
}

TEST_F(LinesThroughPseudoTerminal, ReadsEachInputAsItsOwnBit) {
    const std::pair<int, unsigned> cases[] = {
        {TIOCM_CTS, ModemLine::Cts},
        {TIOCM_DSR, ModemLine::Dsr},
        {TIOCM_CD, ModemLine::Dcd},
        {TIOCM_RI, ModemLine::Ri},
        {TIOCM_CTS | TIOCM_RI, ModemLine::Cts | ModemLine::Ri},
    };
    for (const auto& [bits, expected] : cases) {
        fake.set(bits, true);
        unsigned read = 0;
        EXPECT_FALSE(device.lines(&read));
        EXPECT_EQ(expected, read) << "TIOCM bits " << bits;
        // Lowered again so every row starts with no inputs high.
        fake.set(bits, false);
    }
}

TEST_F(LinesThroughPseudoTerminal, BreakGoesOnAndOffWhenAsked) {
    EXPECT_FALSE(device.setBreak(true));
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(device.setBreak(false));
    const std::vector<FakeModemLines::Event> breaks = fake.breaks();
    ASSERT_EQ(2u, breaks.size());
    EXPECT_EQ(1, breaks[0].bits);
    EXPECT_EQ(0, breaks[1].bits);
    // The fake stamps each ioctl, so the gap shows BREAK stayed on until it was turned off.
    EXPECT_GE(breaks[1].at - breaks[0].at, 30ms);
}

// Uses its own pty and device so counts can be set before the device opens, which the fixture's
// SetUp would not allow.
TEST(LinesCounters, CountOnlyWhatCameAfterOpen) {
    PseudoTerminal pty;
    FakeModemLines fake(pty.slaveFd());
    serial_icounter_struct before{};
    before.frame = 5;
    before.parity = 1;
    before.brk = 2;
    // Set before open, so these form the baseline the device subtracts.
    fake.setCounts(before);
    LinuxSerialDevice device(pty.slavePath());
    ASSERT_FALSE(device.open());

    LineCounters counters;
    EXPECT_FALSE(device.counters(&counters));
    EXPECT_FALSE(counters.any());

    serial_icounter_struct after = before;
    after.frame = 9;
    after.parity = 3;
    after.overrun = 1;
    after.buf_overrun = 7;
    after.brk = 4;
    fake.setCounts(after);
    EXPECT_FALSE(device.counters(&counters));
    // Differences since open: frame 9 − 5 = 4, parity 3 − 1 = 2, overrun 1, buffer overrun 7,
    // break 4 − 2 = 2.
    EXPECT_EQ((LineCounters{4, 2, 1, 7, 2}), counters);

    // Counted again from the next open.
    device.close();
    ASSERT_FALSE(device.open());
    EXPECT_FALSE(device.counters(&counters));
    EXPECT_FALSE(counters.any());
}

TEST_F(LinesThroughPseudoTerminal, WaitEndsOnAChangeAndOnInterrupt) {
    // A line that already differs from what the caller knows ends the wait at once.
    fake.set(TIOCM_DSR, true);
    // The caller passes the lines it knows; 0 against a high DSR returns without waiting.
    EXPECT_FALSE(device.waitLineChange(0));

    auto changed =
        std::async(std::launch::async, [&] { return device.waitLineChange(ModemLine::Dsr); });
    // Confirms the thread sits in TIOCMIWAIT before the change, so it is the wait that sees it.
    ASSERT_TRUE(fake.waitUntilBlocked());
    fake.set(TIOCM_CD, true);
    ASSERT_EQ(std::future_status::ready, changed.wait_for(1s));
    // A change ends the wait without error, as does the interrupt below.
    EXPECT_FALSE(changed.get());

    const unsigned now = ModemLine::Dsr | ModemLine::Dcd;
    auto interrupted = std::async(std::launch::async, [&] { return device.waitLineChange(now); });
    // The caller now knows both high lines, so only the interrupt can end this wait.
    ASSERT_TRUE(fake.waitUntilBlocked());
    device.interruptLineWait();
    ASSERT_EQ(std::future_status::ready, interrupted.wait_for(1s));
    EXPECT_FALSE(interrupted.get());
}

TEST_F(LinesThroughPseudoTerminal, CloseIsNotHeldUpByAWait) {
    auto waiting = std::async(std::launch::async, [&] { return device.waitLineChange(0); });
    ASSERT_TRUE(fake.waitUntilBlocked());
    const auto start = std::chrono::steady_clock::now();
    // Closes while another thread is still in the line wait.
    device.close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    ASSERT_EQ(std::future_status::ready, waiting.wait_for(1s));
    // Only that the wait returns is checked, not what it returns.
    waiting.get();
    // A wait begun after the close fails at once.
    EXPECT_EQ(DeviceError::Io, device.waitLineChange(0).kind);
}

// Without the stand-in, a pseudo-terminal has no lines: every call says so and none blocks.
TEST(LinesOfAPlainPseudoTerminal, AreNotAvailable) {
    // No FakeModemLines here, so every ioctl reaches the real pseudo-terminal driver.
    PseudoTerminal pty;
    ASSERT_TRUE(pty.isValid());
    LinuxSerialDevice device(pty.slavePath());
    ASSERT_FALSE(device.open());
    unsigned lines = 0;
    LineCounters counters;
    // Each call is paired with a name for the failure messages.
    const std::pair<const char*, std::function<DeviceError()>> calls[] = {
        {"lines", [&] { return device.lines(&lines); }},
        {"setLines", [&] { return device.setLines(ModemLine::Dtr, ModemLine::Dtr); }},
        {"break on", [&] { return device.setBreak(true); }},
        {"break off", [&] { return device.setBreak(false); }},
        {"counters", [&] { return device.counters(&counters); }},
        {"wait", [&] { return device.waitLineChange(0); }},
    };
    for (const auto& [name, call] : calls) {
        const DeviceError e = call();
        EXPECT_EQ(DeviceError::NotAvailable, e.kind) << name << ": " << e.detail.toStdString();
        // The detail must also say why.
        EXPECT_FALSE(e.detail.isEmpty()) << name;
    }
    // The data path is unharmed.
    EXPECT_EQ(2, device.write("ok", 2, nullptr));
    EXPECT_EQ("ok", pty.read(2));
}

TEST(LoopbackLines, OutputsComeBackAsInputs) {
    LoopbackDevice device;
    ASSERT_FALSE(device.open());
    struct Case {
        unsigned outputs, expected;
    };
    // The loopback wires DTR to DSR and RTS to CTS.
    const Case cases[] = {
        {0, 0},
        {ModemLine::Dtr, ModemLine::Dtr | ModemLine::Dsr},
        {ModemLine::Rts, ModemLine::Rts | ModemLine::Cts},
        {ModemLine::Dtr | ModemLine::Rts,
         ModemLine::Dtr | ModemLine::Rts | ModemLine::Dsr | ModemLine::Cts},
    };
    for (const Case& c : cases) {
        // The Outputs mask sets both outputs on every row, so each row replaces the last.
        EXPECT_FALSE(device.setLines(ModemLine::Outputs, c.outputs));
        unsigned lines = ~0u;
        EXPECT_FALSE(device.lines(&lines));
        EXPECT_EQ(c.expected, lines) << "outputs " << c.outputs;
    }
    EXPECT_FALSE(device.setBreak(true));
    EXPECT_FALSE(device.setBreak(false));
    // Nonzero to start with, so the zeros must come from counters().
    LineCounters counters{1, 1, 1, 1, 1};
    EXPECT_FALSE(device.counters(&counters));
    EXPECT_FALSE(counters.any());

    // A new connection starts with its lines low.
    device.close();
    ASSERT_FALSE(device.open());
    unsigned lines = ~0u;
    EXPECT_FALSE(device.lines(&lines));
    EXPECT_EQ(0u, lines);
}

TEST(LoopbackLines, WaitEndsOnAnInputChangeAndOnInterrupt) {
    LoopbackDevice device;
    ASSERT_FALSE(device.open());
    // Knowing no lines, the wait still holds until an input changes.
    auto changed = std::async(std::launch::async, [&] { return device.waitLineChange(0); });
    // Nothing has changed yet: the wait holds.
    EXPECT_EQ(std::future_status::timeout, changed.wait_for(50ms));
    // Raising RTS raises CTS, the input change that ends the wait.
    device.setLines(ModemLine::Rts, ModemLine::Rts);
    ASSERT_EQ(std::future_status::ready, changed.wait_for(1s));
    EXPECT_FALSE(changed.get());

    // CTS is already high, so this wait holds until interrupted.
    auto interrupted =
        std::async(std::launch::async, [&] { return device.waitLineChange(ModemLine::Cts); });
    EXPECT_EQ(std::future_status::timeout, interrupted.wait_for(50ms));
    device.interruptLineWait();
    ASSERT_EQ(std::future_status::ready, interrupted.wait_for(1s));
    EXPECT_FALSE(interrupted.get());
}

} // namespace

// The kernel raises DTR and RTS when the port opens; set to off they go low when the port is
// configured, and set to on (or handshake) they go up.
TEST_F(LinesThroughPseudoTerminal, ConfigureLowersTheLinesSetToOffFirst) {
    struct Case {
        LineSettings::Dtr dtr;
        LineSettings::Rts rts;
        int expected;
    };
    const Case cases[] = {
        {LineSettings::Dtr::Off, LineSettings::Rts::Off, 0},
        {LineSettings::Dtr::On, LineSettings::Rts::Off, TIOCM_DTR},
        {LineSettings::Dtr::Off, LineSettings::Rts::On, TIOCM_RTS},
        {LineSettings::Dtr::Handshake, LineSettings::Rts::On, TIOCM_DTR | TIOCM_RTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.dtr) << " " << int(c.rts));
        fake.set(TIOCM_DTR | TIOCM_RTS, true); // as the kernel leaves them at open
        LineSettings settings;
        settings.dtr = c.dtr;
        settings.rts = c.rts;
        EXPECT_FALSE(device.configure(settings));
        // Handshake DTR counts as raised: the last row expects both lines up.
        EXPECT_EQ(c.expected, fake.bits() & (TIOCM_DTR | TIOCM_RTS));
    }
}
