#pragma once

// SaveFileWriter: writes one file on a thread of its own, whole or not at all, so that a slow
// or stalled disk never holds the window. The file goes through QSaveFile: it replaces an old
// file only once every byte is written and commit() has succeeded; cancel(), an error or a
// writer dropped before its commit leave the old file as it was (or no file). Pieces wait in a
// queue of bounded size: push() never waits but refuses a piece while the queue is full, and
// `notify` is called (on the writer's thread) whenever room frees or the writer stops, so the
// caller knows when to go on. Nothing but wait() and waitForRoom() ever blocks the caller; a
// writer dropped while its thread is still busy leaves the thread to finish on its own.
// (In a folder where no new file can be created, QSaveFile writes the old file in place; there
// a cancel or an error leaves it cut short.)

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

class SaveFileWriter {
public:
    enum class State { Writing, Committed, Failed, Cancelled };

    SaveFileWriter(const QString& path, std::function<void()> notify);
    ~SaveFileWriter();
    SaveFileWriter(const SaveFileWriter&) = delete;
    SaveFileWriter& operator=(const SaveFileWriter&) = delete;

    // Whether push() takes another piece now.
    bool hasRoom() const;
    // Queues `bytes`; false (nothing queued) while the queue is full or once writing stopped.
    bool push(QByteArray bytes);
    // No more pieces: the file is put in place once all of them are written.
    void commit();
    void cancel();
    State state() const;
    // Whether the thread is done (committed, failed or cancelled, and the file closed).
    bool isStopped() const;
    // The system's reason, once failed.
    QString errorString() const;
    // Wait for room in the queue, or for the thread to stop.
    void waitForRoom() const;
    void wait() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
