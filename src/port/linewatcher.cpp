#include "port/linewatcher.h"

#include <cerrno>
#include <chrono>
#include <utility>

namespace {

// The driver has no wait for line changes (or, EIO, refuses it for this device).
bool waitRefused(const DeviceError& error) {
    return error.kind == DeviceError::NotAvailable ||
           (error.kind == DeviceError::Io && error.sysErrno == EIO);
}

} // namespace

LineWatcher::LineWatcher(SerialDevice& device, Report report)
    : m_device(device), m_report(std::move(report)) {}

LineWatcher::~LineWatcher() {
    stop();
}

void LineWatcher::start() {
    if (m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stop = false;
        m_polling = false;
    }
    m_thread = std::thread([this] { run(); });
}

void LineWatcher::stop() {
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    // Set before the interrupt: a wait the interrupt misses ends at the stop check after it.
    m_device.interruptLineWait();
    m_thread.join();
}

void LineWatcher::setPollingEnabled(bool enabled) {
    {
        const std::lock_guard lock(m_mutex);
        m_pollingEnabled = enabled;
    }
    m_wake.notify_all();
}

bool LineWatcher::isPolling() const {
    const std::lock_guard lock(m_mutex);
    return m_polling;
}

bool LineWatcher::stopping() {
    const std::lock_guard lock(m_mutex);
    return m_stop;
}

bool LineWatcher::waitForPoll() {
    std::unique_lock lock(m_mutex);
    if (m_pollingEnabled) {
        if (!m_wake.wait_for(lock, std::chrono::milliseconds(kPollMs),
                             [this] { return m_stop || !m_pollingEnabled; }))
            return true; // the time has come, still enabled
        if (m_stop)
            return false;
    }
    // Hidden controls need no readings: sleep without a time-out until enabled, then read at
    // once so the controls shown are current.
    m_wake.wait(lock, [this] { return m_stop || m_pollingEnabled; });
    return !m_stop;
}

void LineWatcher::waitForStop() {
    std::unique_lock lock(m_mutex);
    m_wake.wait(lock, [this] { return m_stop; });
}

void LineWatcher::run() {
    LineReading reading;
    reading.error = m_device.lines(&reading.lines);
    m_report(reading);
    if (reading.error)
        return waitForStop();
    unsigned last = reading.lines;
    bool polling = false;
    while (!stopping()) {
        if (polling) {
            if (!waitForPoll())
                break;
        } else {
            const DeviceError waited = m_device.waitLineChange(last);
            if (stopping())
                break;
            if (waitRefused(waited)) {
                polling = true;
                const std::lock_guard lock(m_mutex);
                m_polling = true;
                continue;
            }
            if (waited) {
                m_report({last, waited});
                return waitForStop();
            }
        }
        LineReading now;
        now.error = m_device.lines(&now.lines);
        if (now.error) {
            m_report(now);
            return waitForStop();
        }
        if (now.lines != last) {
            last = now.lines;
            m_report(now);
        }
    }
}
