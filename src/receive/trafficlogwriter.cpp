#include "receive/trafficlogwriter.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
// Joined appends stop growing here: a fast stream costs one open and close per this much,
// while the copy that joins them stays small.
constexpr qsizetype kMaxJoined = 1 << 20;

struct Entry {
    QString directory;
    QDate date;
    QString kind;
    TrafficLogFormat format = TrafficLogFormat::Text;
    QByteArray bytes;

    bool sameFile(const Entry& other) const {
        return date == other.date && kind == other.kind && format == other.format &&
               directory == other.directory;
    }
};
} // namespace

// Shared by the owner and the thread, which may outlive the owner (a stalled disk at quit).
struct TrafficLogWriter::Shared {
    AppendFunction append;
    qsizetype maxQueuedBytes = 0;

    mutable std::mutex mutex;
    std::condition_variable work;         // the thread waits here for entries or the end
    mutable std::condition_variable idle; // waitIdle() waits here for the queue to drain
    std::deque<Entry> queue;
    qsizetype queuedBytes = 0; // of the queue and of the append in progress, with allowances
    bool writing = false;
    bool threadStarted = false;
    bool ending = false;   // the owner is gone: the thread ends once the queue is empty
    ReportFunction report; // cleared when the owner goes, so nothing reaches a closed window
    bool failureReported = false;
    bool dropReported = false;
    quint64 droppedBytes = 0;

    bool isIdle() const { return queue.empty() && !writing; }
};

TrafficLogWriter::TrafficLogWriter(Options options)
    : m_shared(std::make_shared<Shared>()), m_quitWait(options.quitWait) {
    m_shared->append = std::move(options.append);
    m_shared->maxQueuedBytes = options.maxQueuedBytes;
    m_shared->report = std::move(options.report);
}

TrafficLogWriter::~TrafficLogWriter() {
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->report = nullptr;
        m_shared->ending = true;
    }
    m_shared->work.notify_one();
    // Bounded: a stalled disk must not hang the quit. The thread is detached and holds the
    // shared state itself, so it can go on writing, or simply end with the process.
    waitIdle(QDeadlineTimer(m_quitWait));
}

bool TrafficLogWriter::enqueue(const QString& directory, const QDate& date, const QString& kind,
                               const QByteArray& bytes, TrafficLogFormat format) {
    const qsizetype cost = bytes.size() + kEntryAllowance;
    bool startThread = false;
    {
        const std::lock_guard lock(m_shared->mutex);
        if (m_shared->queuedBytes + cost > m_shared->maxQueuedBytes) {
            m_shared->droppedBytes += quint64(bytes.size());
            if (!m_shared->dropReported && m_shared->report) {
                m_shared->dropReported = true;
                TrafficLogProblem problem;
                problem.kind = TrafficLogProblem::Dropped;
                problem.droppedBytes = m_shared->droppedBytes;
                m_shared->report(problem);
            }
            return false;
        }
        m_shared->queue.push_back({directory, date, kind, format, bytes});
        m_shared->queuedBytes += cost;
        startThread = !m_shared->threadStarted;
        m_shared->threadStarted = true;
    }
    // The thread starts with the first entry, so a window that never logs has none.
    if (!startThread) {
        m_shared->work.notify_one();
        return true;
    }
    try {
        std::thread([shared = m_shared] { run(shared); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had now: the entry stays queued and the next one tries again.
        const std::lock_guard lock(m_shared->mutex);
        m_shared->threadStarted = false;
    }
    return true;
}

void TrafficLogWriter::run(const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->work.wait(lock, [&] { return !shared->queue.empty() || shared->ending; });
        if (shared->queue.empty())
            return; // ending, and everything is written
        // The first entry and those right after it for the same file, taken whole.
        std::deque<Entry> batch;
        qsizetype batchBytes = 0;
        do {
            batchBytes += shared->queue.front().bytes.size();
            batch.push_back(std::move(shared->queue.front()));
            shared->queue.pop_front();
        } while (!shared->queue.empty() && shared->queue.front().sameFile(batch.front()) &&
                 batchBytes + shared->queue.front().bytes.size() <= kMaxJoined);
        shared->writing = true;
        lock.unlock();

        QByteArray joined;
        if (batch.size() == 1) {
            joined = batch.front().bytes;
        } else {
            joined.reserve(batchBytes);
            for (const Entry& entry : batch)
                joined += entry.bytes;
        }
        const Entry& first = batch.front();
        const TrafficLogError error =
            shared->append(first.directory, first.date, first.kind, joined, first.format);

        lock.lock();
        shared->writing = false;
        shared->queuedBytes -= batchBytes + qsizetype(batch.size()) * kEntryAllowance;
        if (error && !shared->failureReported && shared->report) {
            shared->failureReported = true;
            TrafficLogProblem problem;
            problem.kind = TrafficLogProblem::WriteFailed;
            problem.error = error;
            problem.folder = first.directory;
            shared->report(problem);
        }
        if (shared->isIdle())
            shared->idle.notify_all();
    }
}

void TrafficLogWriter::startSession() {
    const std::lock_guard lock(m_shared->mutex);
    m_shared->failureReported = false;
    m_shared->dropReported = false;
    m_shared->droppedBytes = 0;
}

quint64 TrafficLogWriter::droppedBytes() const {
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->droppedBytes;
}

bool TrafficLogWriter::waitIdle(QDeadlineTimer deadline) const {
    std::unique_lock lock(m_shared->mutex);
    while (!m_shared->isIdle()) {
        if (deadline.isForever())
            m_shared->idle.wait(lock);
        else if (deadline.hasExpired())
            return false;
        else
            m_shared->idle.wait_for(lock, deadline.remainingTimeAsDuration());
    }
    return true;
}
