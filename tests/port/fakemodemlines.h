#pragma once

// FakeModemLines: modem lines for a pseudo-terminal in the port tests, which has none of its
// own. The test executable is linked with -Wl,--wrap=ioctl; the wrapper answers the line
// calls (TIOCMGET/TIOCMSET/TIOCMBIS/TIOCMBIC, TIOCMIWAIT, TIOCGICOUNT, TIOCSBRK/TIOCCBRK) for
// every descriptor of a terminal given lines here, and hands everything else, and every other
// descriptor, to the real ioctl. TIOCMIWAIT blocks in poll(), so a signal breaks it off with
// EINTR as it breaks off the driver's wait.

#include <linux/serial.h>

#include <chrono>
#include <memory>
#include <vector>

class FakeModemLines {
public:
    using Clock = std::chrono::steady_clock;
    struct Event {
        int bits; // TIOCM_* after an output change, or 1/0 for BREAK on/off
        Clock::time_point at;
    };
    struct State;

    // Gives lines, all low, to the terminal `fd` is a descriptor of; taken away again when
    // this goes.
    explicit FakeModemLines(int fd);
    ~FakeModemLines();
    FakeModemLines(const FakeModemLines&) = delete;
    FakeModemLines& operator=(const FakeModemLines&) = delete;

    // The lines as TIOCM_* bits.
    int bits() const;
    // Raises or drops the lines of `tiocmBits` from outside, as the far end would; a change
    // of CTS, DSR, DCD or RI is counted and wakes the waits for it.
    void set(int tiocmBits, bool high);
    // What TIOCGICOUNT gives from now on.
    void setCounts(const serial_icounter_struct& counts);
    // TIOCMIWAIT fails with `err` (0: it works).
    void refuseWait(int err);

    std::vector<Event> outputChanges() const;
    std::vector<Event> breaks() const;
    int readCount() const;    // TIOCMGET calls so far
    int blockedWaits() const; // threads in TIOCMIWAIT now
    // Waits until another thread sits in a line wait; false after a second.
    bool waitUntilBlocked() const;

private:
    std::shared_ptr<State> m_state;
    unsigned long m_device = 0;
};
