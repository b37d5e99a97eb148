/*
 * Runs one QSaveFile on a thread of its own, sharing a Shared block with the caller through a
 * shared_ptr. push(), commit() and cancel() change its fields under the mutex and wake the
 * condition variable. run() takes pieces off the queue and writes each with the lock released, and
 * commits only once the queue is empty and commit is set. Each change of queued or stopped goes
 * through tell(), which wakes wait() and waitForRoom() and calls notify. The destructor clears
 * notify, cancels unless a commit was asked for, and then joins or detaches the thread.
 */
#include "app/savefilewriter.h"

#include <QSaveFile>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Enough to keep a disk busy between the window's steps, little enough to hold in memory.
constexpr qsizetype kMaxQueued = qsizetype(8) << 20;

} // namespace

// What the caller and the thread share; the thread keeps it alive until it stops.
struct SaveFileWriter::Shared {
    QString path;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::deque<QByteArray> queue;
    qsizetype queued = 0;
    bool commit = false;
    bool cancel = false;
    bool stopped = false;
    State state = State::Writing;
    QString error;
    // Cleared when the caller drops the writer, so the thread never calls into it afterwards.
    std::function<void()> notify;
    std::thread thread;

    // Called with `mutex` held, so a caller dropping the writer waits until it returns.
    void tell() {
        changed.notify_all();
        if (notify)
            notify();
    }

    void run();
};

void SaveFileWriter::Shared::run() {
    {
        QSaveFile file(path);
        file.setDirectWriteFallback(true);
        const bool opened = file.open(QIODevice::WriteOnly);
        std::unique_lock lock(mutex);
        if (!opened) {
            state = State::Failed;
            error = file.errorString();
        }
        while (state == State::Writing) {
            // Cancel is checked first, so it wins over queued pieces and over a pending commit;
            // the commit branch is reached only with an empty queue, so every queued piece is
            // written before the file is put in place.
            changed.wait(lock, [this] { return cancel || commit || !queue.empty(); });
            if (cancel) {
                state = State::Cancelled;
            } else if (!queue.empty()) {
                const QByteArray piece = std::move(queue.front());
                queue.pop_front();
                // The lock is released during the disk write so that push(), hasRoom() and state()
                // never wait on the disk.
                lock.unlock();
                const bool written = file.write(piece) == piece.size();
                lock.lock();
                // queued drops only after the write, so the piece in flight still counts against
                // kMaxQueued.
                queued -= piece.size();
                if (!written) {
                    state = State::Failed;
                    error = file.errorString();
                }
                tell();
            } else {
                lock.unlock();
                const bool committed = file.commit();
                lock.lock();
                state = committed ? State::Committed : State::Failed;
                if (!committed)
                    error = file.errorString();
            }
        }
        // After a failure or a cancel the unwritten pieces are dropped and queued reset to zero.
        queue.clear();
        queued = 0;
    } // an uncommitted QSaveFile removes its temporary file as it goes
    // stopped is set only after the QSaveFile scope has closed, so isStopped() means the file is
    // closed too.
    std::lock_guard lock(mutex);
    stopped = true;
    tell();
}

SaveFileWriter::SaveFileWriter(const QString& path, std::function<void()> notify)
    : m_shared(std::make_shared<Shared>()) {
    m_shared->path = path;
    m_shared->notify = std::move(notify);
    // The lambda holds its own copy of the shared_ptr, so Shared outlives the writer object when
    // the thread is detached.
    m_shared->thread = std::thread([shared = m_shared] { shared->run(); });
}

SaveFileWriter::~SaveFileWriter() {
    std::unique_lock lock(m_shared->mutex);
    m_shared->notify = nullptr;
    // After commit() a dropped writer is not cancelled: the thread still finishes writing and
    // committing the file.
    if (!m_shared->commit)
        m_shared->cancel = true;
    m_shared->changed.notify_all();
    const bool stopped = m_shared->stopped;
    lock.unlock();
    // The thread is joined only when it has already stopped; notify was cleared under the mutex,
    // so a detached thread never calls back.
    if (stopped)
        m_shared->thread.join();
    else
        m_shared->thread.detach(); // a stalled disk must not hold the caller
}

bool SaveFileWriter::hasRoom() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->queued < kMaxQueued;
}

bool SaveFileWriter::push(QByteArray bytes) {
    std::lock_guard lock(m_shared->mutex);
    Shared& s = *m_shared;
    // A piece is taken whenever queued is below the limit, so one large piece can push queued past
    // kMaxQueued.
    if (s.state != State::Writing || s.commit || s.cancel || s.queued >= kMaxQueued)
        return false;
    s.queued += bytes.size();
    s.queue.push_back(std::move(bytes));
    s.changed.notify_all();
    return true;
}

void SaveFileWriter::commit() {
    std::lock_guard lock(m_shared->mutex);
    m_shared->commit = true;
    m_shared->changed.notify_all();
}

void SaveFileWriter::cancel() {
    std::lock_guard lock(m_shared->mutex);
    m_shared->cancel = true;
    m_shared->changed.notify_all();
}

SaveFileWriter::State SaveFileWriter::state() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->state;
}

bool SaveFileWriter::isStopped() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->stopped;
}

QString SaveFileWriter::errorString() const {
    std::lock_guard lock(m_shared->mutex);
    return m_shared->error;
}

void SaveFileWriter::waitForRoom() const {
    std::unique_lock lock(m_shared->mutex);
    // Also wakes on stopped, so a writer that failed or was cancelled does not leave the caller
    // waiting for room forever.
    m_shared->changed.wait(lock,
                           [this] { return m_shared->stopped || m_shared->queued < kMaxQueued; });
}

void SaveFileWriter::wait() const {
    std::unique_lock lock(m_shared->mutex);
    m_shared->changed.wait(lock, [this] { return m_shared->stopped; });
}
