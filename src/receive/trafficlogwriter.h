#pragma once

// TrafficLogWriter: writes the traffic log on a thread of its own, so a slow or stalled disk
// (NFS, a USB stick) never holds the window, and so never reading. enqueue() only queues an
// entry and returns at once. Entries are appended in the order they were queued, each whole or
// not at all; consecutive entries for the same file are joined into one append. The queue is
// bounded by memory: an entry that would pass the bound is dropped whole and counted.
//
// Problems are reported as values through a callback, at most once of each kind per logging
// session (a failed append, a drop); startSession() lets the next ones be reported again.
// Stopping a session loses nothing: what is queued is still written. The destructor waits a
// bounded time for the queue to drain and then returns even when the disk is stalled; the
// thread then finishes what is queued on its own (or ends with the process).

#include "receive/trafficlog.h"

#include <QByteArray>
#include <QDate>
#include <QDeadlineTimer>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

// Something the user should learn about the log.
struct TrafficLogProblem {
    enum Kind { WriteFailed, Dropped } kind = WriteFailed;
    TrafficLogError error;    // WriteFailed: why, for which folder or file
    QString folder;           // WriteFailed: the log folder of the entry
    quint64 droppedBytes = 0; // Dropped: bytes dropped in this session so far
};

class TrafficLogWriter {
public:
    using AppendFunction = std::function<TrafficLogError(
        const QString& directory, const QDate& date, const QString& kind, const QByteArray& bytes,
        TrafficLogFormat format)>;
    // Called on the writer's thread (a failure) or on the thread that queues (a drop); it must
    // only hand the problem on (post it to the window), never wait.
    using ReportFunction = std::function<void(const TrafficLogProblem&)>;

    struct Options {
        AppendFunction append = appendTrafficLog; // the disk; tests stand in a slow one
        // The most the queue holds: the bytes of its entries plus kEntryAllowance for each.
        qsizetype maxQueuedBytes = qsizetype(64) << 20;
        // How long the destructor waits for the queue to drain.
        std::chrono::milliseconds quitWait{2000};
        ReportFunction report;
    };
    // What each queued entry counts beyond its bytes: its bookkeeping, so that many tiny
    // entries are bounded too.
    static constexpr qsizetype kEntryAllowance = 128;

    explicit TrafficLogWriter(Options options);
    ~TrafficLogWriter();
    TrafficLogWriter(const TrafficLogWriter&) = delete;
    TrafficLogWriter& operator=(const TrafficLogWriter&) = delete;

    // Queues `bytes` for the file of `kind` in `format` on `date` in `directory`; never waits
    // for the disk. False when the queue is full and the entry was dropped.
    bool enqueue(const QString& directory, const QDate& date, const QString& kind,
                 const QByteArray& bytes, TrafficLogFormat format = TrafficLogFormat::Text);
    // A new logging session: the next failure and the next drop are reported again, and the
    // count of dropped bytes starts at 0.
    void startSession();
    // Bytes dropped in this session.
    quint64 droppedBytes() const;
    // Waits until everything queued so far is written (or has failed), at most until
    // `deadline`; true when the queue is empty.
    bool waitIdle(QDeadlineTimer deadline) const;

private:
    struct Shared;
    static void run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> m_shared;
    std::chrono::milliseconds m_quitWait;
};
