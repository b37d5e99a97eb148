#pragma once

// PaneTextJob: File > Save to File and Edit > Copy to Clipboard of the read pane's whole text,
// done a piece at a time so that the window keeps answering however long the capture is.
// The text is the pane's text as it was when the job began: what arrives meanwhile is left out
// (only the last line may still change, when terminal rendering redraws it; it is taken as it is
// when the job gets to it). A save of the record writes the bytes received since the last Clear
// instead, exactly. Each step renders pieces for about 5 ms. A save hands
// them to a SaveFileWriter, which writes on a thread of its own (the steps pause while its queue
// is full) and puts the whole file in place at the end, one byte per character; a copy puts the
// text on the clipboard at the end. Cancel, or the pane being cleared, ends the job with nothing
// saved (an old file stays as it was) or copied.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QTimer;
class ReadPane;
class SaveFileWriter;

class PaneTextJob : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Done, Cancelled, Failed };

    // Copies the pane's text to the clipboard.
    explicit PaneTextJob(ReadPane& pane, QObject* parent = nullptr);
    // What a save writes: the text shown, turned into bytes by `encode`, or the record of the
    // bytes received.
    enum class Content { Text, Record };
    // Saves the pane's text (one byte per character unless `encode` says otherwise) or its
    // record to the file at `path`.
    PaneTextJob(ReadPane& pane, const QString& path, QObject* parent = nullptr,
                Content content = Content::Text,
                std::function<QByteArray(QStringView)> encode = nullptr);
    ~PaneTextJob() override;

    bool isSave() const { return m_writer != nullptr; }
    const QString& path() const { return m_path; }
    // Whether the job still runs (finished() has not been sent).
    bool isBusy() const { return !m_ended; }
    // The characters handed on so far, out of all of them.
    qsizetype done() const { return m_done; }
    qsizetype total() const { return m_total; }

    // Renders pieces for about `budgetNs` (at least one). With 0 it runs to the end, waiting
    // for the disk, and for a save until the writer has stopped: for tests and benchmarks.
    void step(qint64 budgetNs);
    void finish() { step(0); }
    void cancel();

signals:
    void progressed();
    // Once, when the job ends; for a failed save, the system's reason.
    void finished(PaneTextJob::Outcome outcome, const QString& error);

private:
    void start();
    // The writer made room or stopped.
    void writerChanged();
    void end(Outcome outcome, const QString& error = QString());
    void deleteWhenStopped();

    ReadPane& m_pane;
    QString m_path;
    Content m_content = Content::Text;
    std::function<QByteArray(QStringView)> m_encode;
    std::unique_ptr<SaveFileWriter> m_writer;
    QString m_copied;
    qsizetype m_done = 0;
    qsizetype m_total = 0;
    bool m_committing = false;
    bool m_ended = false;
    QTimer* m_timer = nullptr;
};
