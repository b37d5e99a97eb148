/*
 * Gives simulated modem lines to any character device registered here, keyed by device number so
 * the test's descriptor and the one the code under test opens reach the same State. __wrap_ioctl
 * looks each descriptor up and lets fakeIoctl answer line calls under the State's mutex, passing
 * the rest to the real ioctl. set() changes the input lines, counts each transition and writes to
 * one eventfd per blocked TIOCMIWAIT. Each woken waiter then checks whether a line it watches
 * moved since its wait began. The registry holds shared pointers, so a call already inside the
 * wrapper keeps its State while the owner goes.
 */
#include "fakemodemlines.h"

#include <chrono>
#include <thread>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// The linker's --wrap option binds this to the real ioctl.
extern "C" int __real_ioctl(int fd, unsigned long request, ...);

struct FakeModemLines::State {
    mutable std::mutex mutex;
    int bits = 0;
    serial_icounter_struct counts{};
    int waitError = 0;
    std::vector<int> waiters; // an eventfd per blocked TIOCMIWAIT
    std::vector<Event> outputChanges;
    std::vector<Event> breaks;
    int reads = 0;

    // Called with the mutex held; every wait wakes whichever line changed and sorts out its own
    // mask afterwards.
    void wakeWaiters() {
        for (int fd : waiters) {
            const std::uint64_t one = 1;
            ssize_t ignored = ::write(fd, &one, sizeof one);
            (void)ignored;
        }
    }
    // Transitions of the lines in `mask`, as the driver counts them.
    unsigned long transitions(unsigned long mask) const {
        // For example, with cts 2 and dcd 1, TIOCM_CTS | TIOCM_CD gives 3 and TIOCM_DSR alone
        // gives 0.
        return ((mask & TIOCM_CTS) ? counts.cts : 0) + ((mask & TIOCM_DSR) ? counts.dsr : 0) +
               ((mask & TIOCM_CD) ? counts.dcd : 0) + ((mask & TIOCM_RI) ? counts.rng : 0);
    }
};

namespace {

std::mutex registryMutex;
std::map<unsigned long, std::shared_ptr<FakeModemLines::State>>& registry() {
    static std::map<unsigned long, std::shared_ptr<FakeModemLines::State>> map;
    return map;
}

// Every descriptor of one terminal shares st_rdev; a failed fstat or a non-character file gives 0.
unsigned long deviceOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return 0;
    return st.st_rdev;
}

std::shared_ptr<FakeModemLines::State> stateFor(int fd) {
    const std::lock_guard lock(registryMutex);
    if (registry().empty())
        return nullptr;
    const auto it = registry().find(deviceOf(fd));
    return it == registry().end() ? nullptr : it->second;
}

int fail(int err) {
    errno = err;
    return -1;
}

int waitForChange(FakeModemLines::State& s, unsigned long mask) {
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0)
        return -1;
    std::unique_lock lock(s.mutex);
    if (s.waitError != 0) {
        ::close(wake);
        return fail(s.waitError);
    }
    // The wait ends only once a watched line has moved past this count; a wake for other lines
    // finds it unchanged and polls again.
    const unsigned long start = s.transitions(mask);
    s.waiters.push_back(wake);
    int result = 0;
    while (s.transitions(mask) == start) {
        // Released while blocked so set() can take the mutex and change the lines.
        lock.unlock();
        pollfd p{wake, POLLIN, 0};
        const int n = ::poll(&p, 1, -1);
        const int err = errno;
        lock.lock();
        if (n < 0 && err == EINTR) {
            result = fail(EINTR);
            break;
        }
        std::uint64_t value = 0;
        ssize_t ignored = ::read(wake, &value, sizeof value);
        (void)ignored;
    }
    s.waiters.erase(std::find(s.waiters.begin(), s.waiters.end(), wake));
    lock.unlock();
    ::close(wake);
    // close() may have overwritten errno since fail() set it.
    if (result != 0)
        errno = EINTR;
    return result;
}

// The answer to a line call; none for any other request.
std::optional<int> fakeIoctl(FakeModemLines::State& s, unsigned long request, void* arg) {
    // Only DTR and RTS are driven from the program side; other bits given to TIOCMSET, TIOCMBIS or
    // TIOCMBIC are dropped.
    constexpr int kOutputs = TIOCM_DTR | TIOCM_RTS;
    const auto now = FakeModemLines::Clock::now();
    switch (request) {
    case TIOCMIWAIT:
        // Handled before the lock, since the wait takes and releases the mutex itself; the mask is
        // the argument's value, not a pointer.
        return waitForChange(s, reinterpret_cast<unsigned long>(arg));
    default:
        break;
    }
    const std::lock_guard lock(s.mutex);
    switch (request) {
    case TIOCMGET:
        ++s.reads;
        *static_cast<int*>(arg) = s.bits;
        return 0;
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC: {
        // With bits CTS | DTR, TIOCMSET of RTS | CTS gives given RTS and leaves CTS | RTS.
        const int given = *static_cast<const int*>(arg) & kOutputs;
        const int before = s.bits;
        if (request == TIOCMSET)
            s.bits = (s.bits & ~kOutputs) | given;
        else if (request == TIOCMBIS)
            s.bits |= given;
        else
            s.bits &= ~given;
        // Output changes are logged only when real, and they neither count as transitions nor wake
        // waits.
        if (s.bits != before)
            s.outputChanges.push_back({s.bits, now});
        return 0;
    }
    case TIOCGICOUNT:
        *static_cast<serial_icounter_struct*>(arg) = s.counts;
        return 0;
    case TIOCSBRK:
    case TIOCCBRK:
        s.breaks.push_back({request == TIOCSBRK ? 1 : 0, now});
        return 0;
    default:
        return std::nullopt;
    }
}

} // namespace

extern "C" int __wrap_ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    // Each line request takes one argument, a pointer or TIOCMIWAIT's mask, so it is read as void*
    // and passed on unchanged.
    void* arg = va_arg(args, void*);
    va_end(args);
    if (const std::shared_ptr<FakeModemLines::State> state = stateFor(fd)) {
        if (const std::optional<int> result = fakeIoctl(*state, request, arg))
            return *result;
    }
    return __real_ioctl(fd, request, arg);
}

FakeModemLines::FakeModemLines(int fd)
    : m_state(std::make_shared<State>()), m_device(deviceOf(fd)) {
    const std::lock_guard lock(registryMutex);
    // Replaces any earlier entry for this terminal.
    registry()[m_device] = m_state;
}

FakeModemLines::~FakeModemLines() {
    const std::lock_guard lock(registryMutex);
    registry().erase(m_device);
}

int FakeModemLines::bits() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->bits;
}

void FakeModemLines::set(int tiocmBits, bool high) {
    State& s = *m_state;
    const std::lock_guard lock(s.mutex);
    const int before = s.bits;
    s.bits = high ? (s.bits | tiocmBits) : (s.bits & ~tiocmBits);
    // With bits CTS, set(CTS | DSR, true) leaves changed = DSR, so only dsr goes up.
    const int changed = before ^ s.bits;
    s.counts.cts += (changed & TIOCM_CTS) ? 1 : 0;
    s.counts.dsr += (changed & TIOCM_DSR) ? 1 : 0;
    s.counts.dcd += (changed & TIOCM_CD) ? 1 : 0;
    s.counts.rng += (changed & TIOCM_RI) ? 1 : 0;
    s.wakeWaiters();
}

void FakeModemLines::setCounts(const serial_icounter_struct& counts) {
    const std::lock_guard lock(m_state->mutex);
    // The line transitions stay the wrapper's own.
    serial_icounter_struct c = counts;
    // Keeps the test's values from moving the counts that pending waits compare against.
    c.cts = m_state->counts.cts;
    c.dsr = m_state->counts.dsr;
    c.dcd = m_state->counts.dcd;
    c.rng = m_state->counts.rng;
    m_state->counts = c;
}

void FakeModemLines::refuseWait(int err) {
    const std::lock_guard lock(m_state->mutex);
    m_state->waitError = err;
}

std::vector<FakeModemLines::Event> FakeModemLines::outputChanges() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->outputChanges;
}

std::vector<FakeModemLines::Event> FakeModemLines::breaks() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->breaks;
}

int FakeModemLines::readCount() const {
    const std::lock_guard lock(m_state->mutex);
    return m_state->reads;
}

int FakeModemLines::blockedWaits() const {
    const std::lock_guard lock(m_state->mutex);
    return int(m_state->waiters.size());
}

bool FakeModemLines::waitUntilBlocked() const {
    // 200 rounds of 5 ms, about a second.
    for (int i = 0; i < 200 && blockedWaits() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return blockedWaits() > 0;
}
