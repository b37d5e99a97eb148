#pragma once

// LineWatcher: follows the input lines of an open SerialDevice on a thread of its own and
// reports each new state of the lines (all six, as ModemLine bits) through a callback.
// The thread sleeps in the device's waitLineChange(), so while the lines are still it never
// wakes, and a change is reported as soon as the driver tells of it. Where the device refuses
// the wait (NotAvailable, or Io with EIO) it reads the lines every kPollMs instead, but only
// while polling is enabled. The first report gives the lines as start() found them; a failure
// to read them is reported once (with LineReading::error set) and ends the watching.
// The callback runs on the watcher's thread. stop() is prompt, even in a blocked wait, and
// must come before the device is closed or destroyed: that is the caller's duty.

#include "port/controllines.h"
#include "port/serialdevice.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class LineWatcher {
public:
    static constexpr int kPollMs = 100;
    using Report = std::function<void(const LineReading&)>;

    LineWatcher(SerialDevice& device, Report report);
    ~LineWatcher();
    LineWatcher(const LineWatcher&) = delete;
    LineWatcher& operator=(const LineWatcher&) = delete;

    // Starts the thread; does nothing when it runs already.
    void start();
    // Stops the thread and waits for it. Safe to call twice.
    void stop();
    bool isRunning() const { return m_thread.joinable(); }
    // Whether reading by time is allowed where the device cannot wait (off at first).
    void setPollingEnabled(bool enabled);
    // True once the device refused the wait and the watcher fell back to reading by time.
    bool isPolling() const;

private:
    SerialDevice& m_device;
    Report m_report;
    std::thread m_thread;

    mutable std::mutex m_mutex; // guards the members below
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_pollingEnabled = false;
    bool m_polling = false;

    void run();
    bool stopping();
    // In polling mode: waits for the next reading time; false when stopping.
    bool waitForPoll();
    void waitForStop();
};
