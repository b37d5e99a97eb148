#pragma once

// PortReader: reads one open SerialDevice on a thread of its own, so that nothing the window
// does (a long save, a search, a modal dialog, a slow disk) can stop bytes from being taken
// off the line before the driver's small queue overflows.
//
// The thread sleeps in poll() on the device's read descriptor and a stop descriptor, with no
// time-out: an idle line costs no wake-up. What it reads goes, in the order read, into a queue
// of chunks, each with the steady-clock time it was read, bounded by `capacity` bytes. When
// the queue is full, new bytes are read and dropped, and counted: never lost silently.
//
// The consumer watches wakeDescriptor(): it polls readable while there is something to take
// (bytes, a count of dropped bytes, or the end of reading), and stays readable while bytes
// remain after a take. The reader signals it only when it was clear, so a busy consumer gets
// one wake-up for any number of reads. A consumer that comes back on its own (at its display
// tick) raises the wake threshold: bytes then wake it only once that many are queued.
//
// Reading ends for good when the device has gone away (a read fails as NotFound, or the
// descriptor hangs up); take() says so once everything read before has been taken.
// The device must stay open until stop() has returned (the destructor stops too); only the
// reader's thread calls the device's read() meanwhile.

#include "port/deviceerror.h"
#include "port/serialdevice.h"

#include <QByteArray>

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class PortReader {
public:
    using Clock = std::chrono::steady_clock;

    struct Options {
        // The most bytes the queue holds; 0: defaultCapacity().
        qint64 capacity = 0;
        // The time source of the chunks; called on the reader's thread. Unset: Clock::now.
        std::function<Clock::time_point()> now;
    };

    // Bytes read one after another in a short time, with the time the first of them was read.
    struct Chunk {
        QByteArray bytes;
        Clock::time_point readAt;
    };

    struct Batch {
        std::vector<Chunk> chunks; // in the order read
        qint64 bytes = 0;          // in all the chunks
        quint64 lost = 0;          // dropped since the last take: the queue was full
        bool more = false;         // bytes remain queued; the wake descriptor stays readable
        // Reading has ended (the device went away) and nothing read before remains.
        bool ended = false;
        DeviceError endError; // why, when ended
    };

    // Reads join the last chunk while it holds less than this and is younger than kJoinWithin.
    static constexpr qint64 kChunkSize = 64 * 1024;
    static constexpr Clock::duration kJoinWithin = std::chrono::milliseconds(1);

    explicit PortReader(SerialDevice& device);
    PortReader(SerialDevice& device, Options options);
    ~PortReader();
    PortReader(const PortReader&) = delete;
    PortReader& operator=(const PortReader&) = delete;

    // Starts the thread. Fails (Io) when the device has no read descriptor or the system
    // refuses a descriptor or a thread.
    DeviceError start();
    // Stops the thread and waits for it; what is queued stays to be taken. Safe to call twice.
    void stop();

    // Readable while take() has something to give; -1 before start().
    int wakeDescriptor() const { return m_wake; }
    // From now on queued bytes make the wake descriptor readable only when at least `bytes`
    // (at least 1, the default) are queued; dropped bytes and the end of reading always do.
    // Returns whether it is readable now.
    bool setWakeThreshold(qint64 bytes);
    // Takes whole chunks from the front of the queue until at least `maxBytes` are taken or
    // none is left (so at most maxBytes + kChunkSize - 1 bytes).
    Batch take(qint64 maxBytes);

    // What the queue holds now, and how many bytes were dropped since start().
    qint64 queuedBytes() const;
    quint64 lostBytes() const;
    // True once reading has ended (the device went away); bytes may still be queued.
    bool hasEnded() const;
    // The time source of the chunks, for mapping their times to another clock.
    Clock::time_point now() const { return m_options.now ? m_options.now() : Clock::now(); }
    qint64 capacity() const { return m_options.capacity; }

    // min(1 GiB, a quarter of the physical memory).
    static qint64 defaultCapacity();

private:
    void run(int deviceFd);
    void queue(const char* data, qint64 size, Clock::time_point readAt);
    void end(const DeviceError& error);
    void signalLocked();
    // Something the consumer must be woken for is waiting.
    bool wakeDueLocked() const;

    SerialDevice& m_device;
    Options m_options;
    int m_wake = -1;
    int m_stop = -1;
    std::thread m_thread;

    mutable std::mutex m_mutex;
    std::deque<Chunk> m_queue;
    qint64 m_queued = 0;
    quint64 m_lostSinceTake = 0;
    quint64 m_lostTotal = 0;
    bool m_ended = false;
    DeviceError m_endError;
    bool m_endTaken = false; // take() has said reading ended
    qint64 m_wakeAt = 1;
    bool m_signalled = false; // the wake descriptor is readable
};
