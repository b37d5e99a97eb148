/*
 * Implements the loop-back port. write() appends to a pending buffer under m_mutex and read()
 * drains it. An eventfd is raised when the buffer goes from empty to non-empty and lowered when a
 * read empties it, so a poller on readDescriptor() wakes only while bytes wait. Control-line state
 * sits apart under m_lineMutex with a condition variable: setLines() and interruptLineWait()
 * notify it, and waitLineChange() sleeps on it. close() breaks off such a wait before dropping the
 * eventfd and the unread bytes.
 */
#include "port/loopbackdevice.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

DeviceError notOpen(const char* what) {
    return DeviceError::fromErrno(DeviceError::Io, EBADF,
                                  QStringLiteral("%1 loop://").arg(QLatin1String(what)));
}

} // namespace

LoopbackDevice::~LoopbackDevice() {
    close();
}

DeviceError LoopbackDevice::open() {
    if (m_open)
        return {};
    // The counter starts at zero, so the descriptor stays unreadable until the first write.
    m_signal = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_signal < 0)
        return DeviceError::fromErrno(DeviceError::Io, errno,
                                      QStringLiteral("Cannot open loop://"));
    m_open = true;
    // DTR and RTS start low on each open, so DSR and CTS read low as well.
    const std::lock_guard lock(m_lineMutex);
    m_outputs = 0;
    return {};
}

// Reading a non-semaphore eventfd returns and zeroes the whole count, so one read lowers the
// signal.
void LoopbackDevice::setSignal(bool pending) {
    std::uint64_t value = 1;
    if (pending) {
        ssize_t ignored = ::write(m_signal, &value, sizeof value);
        (void)ignored; // a full counter is still readable
    } else {
        ssize_t ignored = ::read(m_signal, &value, sizeof value);
        (void)ignored; // an empty counter is already unreadable
    }
}

DeviceError LoopbackDevice::configure(const LineSettings&) {
    if (!m_open)
        return notOpen("Cannot set up");
    return {};
}

qint64 LoopbackDevice::read(char* buffer, qint64 max, DeviceError* error) {
    if (!m_open) {
        if (error)
            *error = notOpen("Cannot read from");
        return -1;
    }
    const std::lock_guard lock(m_mutex);
    // Example: max 4096 with 10 bytes pending copies 10 and empties the buffer.
    const qint64 n = std::min<qint64>(max, m_pending.size());
    if (n <= 0)
        return 0;
    std::copy_n(m_pending.constData(), n, buffer);
    m_pending.remove(0, n);
    // A partial read leaves the descriptor readable for the rest.
    if (m_pending.isEmpty())
        setSignal(false);
    return n;
}

qint64 LoopbackDevice::write(const char* data, qint64 size, DeviceError* error) {
    if (!m_open) {
        if (error)
            *error = notOpen("Cannot write to");
        return -1;
    }
    if (size <= 0)
        return 0;
    const std::lock_guard lock(m_mutex);
    // Raises only on the empty-to-non-empty change; holding the lock keeps this in step with
    // read() lowering it.
    const bool wasEmpty = m_pending.isEmpty();
    m_pending.append(data, size);
    if (wasEmpty)
        setSignal(true);
    return size;
}

void LoopbackDevice::close() {
    // Wakes any thread in waitLineChange() before the device is marked closed.
    interruptLineWait();
    m_open = false;
    if (m_signal >= 0) {
        ::close(m_signal);
        m_signal = -1;
    }
    // Like a real line: what was not read before the close is gone.
    const std::lock_guard lock(m_mutex);
    m_pending.clear();
}

unsigned LoopbackDevice::linesLocked() const {
    // Example: m_outputs holding Dtr yields Dtr|Dsr.
    unsigned lines = m_outputs;
    if (m_outputs & ModemLine::Dtr)
        lines |= ModemLine::Dsr;
    if (m_outputs & ModemLine::Rts)
        lines |= ModemLine::Cts;
    return lines;
}

DeviceError LoopbackDevice::lines(unsigned* state) {
    *state = 0;
    if (!m_open)
        return notOpen("Cannot read the control lines of");
    const std::lock_guard lock(m_lineMutex);
    *state = linesLocked();
    return {};
}

DeviceError LoopbackDevice::setLines(unsigned mask, unsigned state) {
    if (!m_open)
        return notOpen("Cannot set DTR/RTS on");
    // Only the output bits can change; any other bits in mask are dropped.
    mask &= ModemLine::Outputs;
    const std::lock_guard lock(m_lineMutex);
    m_outputs = (m_outputs & ~mask) | (state & mask);
    m_lineChanged.notify_all();
    return {};
}

DeviceError LoopbackDevice::setBreak(bool) {
    if (!m_open)
        return notOpen("Cannot send BREAK on");
    return {};
}

DeviceError LoopbackDevice::counters(LineCounters* out) {
    *out = {};
    if (!m_open)
        return notOpen("Cannot read the error counts of");
    return {};
}

DeviceError LoopbackDevice::waitLineChange(unsigned known) {
    if (!m_open)
        return notOpen("Cannot wait for the control lines of");
    std::unique_lock lock(m_lineMutex);
    // Counted so interruptLineWait() knows whether any waiter is there to take the interrupt.
    ++m_waiters;
    m_lineChanged.wait(lock, [&] {
        return m_interruptPending ||
               (linesLocked() & ModemLine::Inputs) != (known & ModemLine::Inputs);
    });
    // Cleared even after a line change, which also lets interruptLineWait() finish.
    m_interruptPending = false;
    --m_waiters;
    // Lets a blocked interruptLineWait() see the waiter count drop.
    m_lineChanged.notify_all();
    return {};
}

void LoopbackDevice::interruptLineWait() {
    std::unique_lock lock(m_lineMutex);
    m_interruptPending = true;
    m_lineChanged.notify_all();
    // Done once the wait has taken the interrupt, or when none was there to take it.
    m_lineChanged.wait(lock, [&] { return m_waiters == 0 || !m_interruptPending; });
}
