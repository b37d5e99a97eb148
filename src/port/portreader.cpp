#include "port/portreader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>
#include <utility>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// After a failed read that does not mean the device is gone, the reader waits this long
// before it looks again, so a descriptor that stays readable cannot make it spin.
constexpr int kRetryAfterFailureMs = 10;

void raise(int eventFd) {
    const std::uint64_t one = 1;
    ssize_t ignored = ::write(eventFd, &one, sizeof one);
    (void)ignored; // a full counter is still readable
}

void lower(int eventFd) {
    std::uint64_t value = 0;
    ssize_t ignored = ::read(eventFd, &value, sizeof value);
    (void)ignored; // an empty counter is already unreadable
}

DeviceError gone(int err) {
    return DeviceError::fromErrno(DeviceError::NotFound, err,
                                  QStringLiteral("Cannot read from the port"));
}

} // namespace

PortReader::PortReader(SerialDevice& device) : PortReader(device, Options()) {}

PortReader::PortReader(SerialDevice& device, Options options)
    : m_device(device), m_options(std::move(options)) {
    if (m_options.capacity <= 0)
        m_options.capacity = defaultCapacity();
}

PortReader::~PortReader() {
    stop();
    for (int fd : {m_wake, m_stop})
        if (fd >= 0)
            ::close(fd);
}

qint64 PortReader::defaultCapacity() {
    constexpr qint64 kMost = qint64(1) << 30;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return kMost;
    return std::min(kMost, qint64(pages) * pageSize / 4);
}

DeviceError PortReader::start() {
    if (m_thread.joinable())
        return {};
    const int deviceFd = m_device.readDescriptor();
    if (deviceFd < 0)
        return DeviceError::fromErrno(DeviceError::Io, EBADF,
                                      QStringLiteral("Cannot read from the port"));
    for (int* fd : {&m_wake, &m_stop}) {
        if (*fd < 0)
            *fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (*fd < 0)
            return DeviceError::fromErrno(DeviceError::Io, errno,
                                          QStringLiteral("Cannot start reading the port"));
    }
    lower(m_stop); // a stop() before this start is no reason to end at once
    try {
        m_thread = std::thread(&PortReader::run, this, deviceFd);
    } catch (const std::system_error& e) {
        return DeviceError::fromErrno(DeviceError::Io, e.code().value(),
                                      QStringLiteral("Cannot start reading the port"));
    }
    pthread_setname_np(m_thread.native_handle(), "brevane-reader");
    return {};
}

void PortReader::stop() {
    if (!m_thread.joinable())
        return;
    raise(m_stop);
    m_thread.join();
}

void PortReader::run(int deviceFd) {
    std::vector<char> buffer(kChunkSize);
    for (;;) {
        pollfd fds[2] = {{deviceFd, POLLIN, 0}, {m_stop, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            end(DeviceError::fromErrno(DeviceError::Io, errno,
                                       QStringLiteral("Cannot wait for the port")));
            return;
        }
        if (fds[1].revents != 0)
            return; // stop()
        const short events = fds[0].revents;
        if (events == 0)
            continue;
        if (events & POLLNVAL) {
            end(gone(EBADF));
            return;
        }
        DeviceError error;
        const Clock::time_point readAt = now();
        qint64 got = 0;
        qint64 n = 0;
        // Reads on until the driver has no more or the chunk is full: during a flood, one wait
        // and one lock serve many of a terminal's 4 KiB reads.
        while (got < kChunkSize &&
               (n = m_device.read(buffer.data() + got, kChunkSize - got, &error)) > 0)
            got += n;
        if (got > 0)
            queue(buffer.data(), got, readAt);
        if (n > 0 || (got > 0 && n == 0))
            continue;
        if (n < 0 && error.kind == DeviceError::NotFound) {
            end(error);
            return;
        }
        // Hung up with nothing more to read: the device is gone, and its descriptor would
        // stay readable for ever.
        if (n == 0 && (events & (POLLHUP | POLLERR))) {
            end(gone(ENODEV));
            return;
        }
        if (n < 0) {
            // Any other failure is silent, as it always was; the pause keeps it from spinning.
            pollfd stopFd{m_stop, POLLIN, 0};
            if (::poll(&stopFd, 1, kRetryAfterFailureMs) > 0)
                return;
        }
    }
}

void PortReader::queue(const char* data, qint64 size, Clock::time_point readAt) {
    const std::lock_guard lock(m_mutex);
    const qint64 kept = std::clamp<qint64>(m_options.capacity - m_queued, 0, size);
    if (kept > 0) {
        Chunk* last = m_queue.empty() ? nullptr : &m_queue.back();
        // Joined reads share the first one's time: a stamp is at most kJoinWithin early.
        if (last && last->bytes.size() + kept <= kChunkSize && readAt - last->readAt < kJoinWithin)
            last->bytes.append(data, kept);
        else
            m_queue.push_back({QByteArray(data, kept), readAt});
        m_queued += kept;
    }
    if (kept < size) {
        m_lostSinceTake += quint64(size - kept);
        m_lostTotal += quint64(size - kept);
    }
    if (wakeDueLocked())
        signalLocked();
}

void PortReader::end(const DeviceError& error) {
    const std::lock_guard lock(m_mutex);
    m_ended = true;
    m_endError = error;
    signalLocked();
}

bool PortReader::wakeDueLocked() const {
    return m_lostSinceTake > 0 || (m_ended && !m_endTaken) ||
           (m_queued > 0 && m_queued >= m_wakeAt);
}

bool PortReader::setWakeThreshold(qint64 bytes) {
    const std::lock_guard lock(m_mutex);
    m_wakeAt = std::max<qint64>(bytes, 1);
    if (wakeDueLocked()) {
        signalLocked();
    } else if (m_signalled) {
        m_signalled = false;
        lower(m_wake);
    }
    return m_signalled;
}

void PortReader::signalLocked() {
    if (m_signalled)
        return;
    m_signalled = true;
    raise(m_wake);
}

PortReader::Batch PortReader::take(qint64 maxBytes) {
    Batch batch;
    const std::lock_guard lock(m_mutex);
    while (!m_queue.empty() && batch.bytes < maxBytes) {
        batch.bytes += m_queue.front().bytes.size();
        batch.chunks.push_back(std::move(m_queue.front()));
        m_queue.pop_front();
    }
    m_queued -= batch.bytes;
    batch.lost = std::exchange(m_lostSinceTake, 0);
    batch.more = !m_queue.empty();
    batch.ended = m_ended && !batch.more;
    if (batch.ended) {
        batch.endError = m_endError;
        m_endTaken = true;
    }
    if (m_signalled && !batch.more && !wakeDueLocked()) {
        m_signalled = false;
        lower(m_wake);
    }
    return batch;
}

qint64 PortReader::queuedBytes() const {
    const std::lock_guard lock(m_mutex);
    return m_queued;
}

quint64 PortReader::lostBytes() const {
    const std::lock_guard lock(m_mutex);
    return m_lostTotal;
}

bool PortReader::hasEnded() const {
    const std::lock_guard lock(m_mutex);
    return m_ended;
}
