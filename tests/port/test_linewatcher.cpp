// LineWatcher over a pseudo-terminal given lines by FakeModemLines, over one without lines,
// and over loop://. Timings are generous (a loaded machine); the report must come at all.

#include "port/linewatcher.h"
#include "port/linuxserialdevice.h"
#include "port/loopbackdevice.h"

#include "fakemodemlines.h"
#include "linerecorder.h"
#include "support/pseudoterminal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <sys/ioctl.h>

using namespace std::chrono_literals;

namespace {

// Same setup as the control-line tests plus a watcher reporting into a recorder; the watcher is
// declared last, so it is built after the device and recorder it uses.
class WatchedPseudoTerminal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.isValid());
        ASSERT_FALSE(device.open());
    }
    // Stops the watcher thread before the members it reads are torn down.
    void TearDown() override { watcher.stop(); }

    PseudoTerminal pty;
    FakeModemLines fake{pty.slaveFd()};
    LinuxSerialDevice device{pty.slavePath()};
    LineRecorder recorder;
    LineWatcher watcher{device, recorder.callback()};
};

TEST_F(WatchedPseudoTerminal, ReportsEachFlippedInput) {
    // Raised before start, so the first report is the initial reading rather than a change.
    fake.set(TIOCM_DTR, true);
    watcher.start();
    ASSERT_TRUE(recorder.waitForCount(1));
    EXPECT_EQ(ModemLine::Dtr, recorder.entries()[0].reading.lines);

    const std::pair<int, unsigned> cases[] = {
        {TIOCM_CTS, ModemLine::Cts},
        {TIOCM_DSR, ModemLine::Dsr},
        {TIOCM_CD, ModemLine::Dcd},
        {TIOCM_RI, ModemLine::Ri},
    };
    std::size_t expected = 1;
    for (const auto& [bits, line] : cases) {
        for (const bool high : {true, false}) {
            SCOPED_TRACE(testing::Message() << "line " << line << (high ? " up" : " down"));
            // Waits for the watcher to re-enter TIOCMIWAIT, so the flip ends a wait rather than
            // landing before one starts.
            ASSERT_TRUE(fake.waitUntilBlocked());
            const auto flipped = LineRecorder::Clock::now();
            fake.set(bits, high);
            // One report per flip: after the initial one, eight more, the last making 9.
            ASSERT_TRUE(recorder.waitForCount(++expected));
            const LineRecorder::Entry got = recorder.entries().back();
            EXPECT_FALSE(got.reading.error);
            // DTR, set at the start, shows in every reading.
            EXPECT_EQ(ModemLine::Dtr | (high ? line : 0u), got.reading.lines);
            // Within 20 ms on an idle machine; the bound here allows for a loaded one.
            EXPECT_LT(got.at - flipped, 500ms);
        }
    }
}

TEST_F(WatchedPseudoTerminal, StillLinesCauseNoReadsAndStopIsPrompt) {
    watcher.start();
    ASSERT_TRUE(recorder.waitForCount(1));
    // Waits until the watcher is blocked, so the read count is taken after its first reading.
    ASSERT_TRUE(fake.waitUntilBlocked());
    const int reads = fake.readCount();
    std::this_thread::sleep_for(300ms);
    // No TIOCMGET in 300 ms means the watcher waits rather than reads by time.
    EXPECT_EQ(reads, fake.readCount());
    EXPECT_EQ(1u, recorder.count());
    EXPECT_FALSE(watcher.isPolling());

    const auto start = std::chrono::steady_clock::now();
    watcher.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    // No thread is left in TIOCMIWAIT after stop.
    EXPECT_EQ(0, fake.blockedWaits());
}

// The driver refuses the wait: the watcher reads by time, but only while that is enabled.
TEST_F(WatchedPseudoTerminal, PollsWhereTheWaitIsRefused) {
    for (const int refusal : {EINVAL, EIO}) {
        SCOPED_TRACE(refusal);
        // Lines and refusal are set again each round; both persist from the last.
        fake.set(TIOCM_CTS | TIOCM_DSR, false);
        fake.refuseWait(refusal);
        LineRecorder polled;
        LineWatcher poller(device, polled.callback());
        poller.setPollingEnabled(true);
        poller.start();
        ASSERT_TRUE(polled.waitForCount(1));
        // The wait is tried (and refused) only after the first report.
        for (int i = 0; i < 200 && !poller.isPolling(); ++i)
            std::this_thread::sleep_for(5ms);
        // Polling starts only once the refused wait is seen, up to a second later.
        ASSERT_TRUE(poller.isPolling());
        fake.set(TIOCM_CTS, true);
        ASSERT_TRUE(polled.waitForCount(2));
        EXPECT_EQ(ModemLine::Cts, polled.entries()[1].reading.lines);

        poller.setPollingEnabled(false);
        std::this_thread::sleep_for(50ms); // a reading under way ends
        // Read after the pause, so any reading begun before polling was disabled is counted; none
        // may follow.
        const int reads = fake.readCount();
        fake.set(TIOCM_DSR, true);
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(reads, fake.readCount());
        EXPECT_EQ(2u, polled.count());

        poller.setPollingEnabled(true);
        // Re-enabled polling catches up with the DSR raised while it was off.
        ASSERT_TRUE(polled.waitForCount(3));
        EXPECT_EQ(ModemLine::Cts | ModemLine::Dsr, polled.entries()[2].reading.lines);
        poller.stop();
    }
}

TEST(LineWatcherWithoutLines, ReportsNotAvailableOnceAndStopsPromptly) {
    // No fake lines: the real driver refuses, and even enabled polling adds no second report.
    PseudoTerminal pty;
    LinuxSerialDevice device(pty.slavePath());
    ASSERT_FALSE(device.open());
    LineRecorder recorder;
    LineWatcher watcher(device, recorder.callback());
    watcher.setPollingEnabled(true);
    watcher.start();
    ASSERT_TRUE(recorder.waitForCount(1));
    EXPECT_EQ(DeviceError::NotAvailable, recorder.entries()[0].reading.error.kind);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(1u, recorder.count());
    const auto start = std::chrono::steady_clock::now();
    watcher.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

TEST(LineWatcherOnLoopback, FollowsTheOutputsLoopedBack) {
    LoopbackDevice device;
    ASSERT_FALSE(device.open());
    LineRecorder recorder;
    LineWatcher watcher(device, recorder.callback());
    watcher.start();
    ASSERT_TRUE(recorder.waitForCount(1));
    EXPECT_EQ(0u, recorder.entries()[0].reading.lines);

    device.setLines(ModemLine::Dtr, ModemLine::Dtr);
    ASSERT_TRUE(recorder.waitForCount(2));
    // DTR loops back as DSR.
    EXPECT_EQ(ModemLine::Dtr | ModemLine::Dsr, recorder.entries()[1].reading.lines);
    // The Outputs mask drops DTR while raising RTS, which loops back as CTS.
    device.setLines(ModemLine::Outputs, ModemLine::Rts);
    ASSERT_TRUE(recorder.waitForCount(3));
    EXPECT_EQ(ModemLine::Rts | ModemLine::Cts, recorder.entries()[2].reading.lines);

    const auto start = std::chrono::steady_clock::now();
    watcher.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
    // Closed only after the watcher has stopped using it.
    device.close();
}

} // namespace
