#include "app/panetextjob.h"
#include "receive/panetext.h"

#include "app/savefilewriter.h"
#include "receive/readpane.h"
#include "transmit/sendformat.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// Characters rendered at a time (well under a millisecond's work in a release build), and how
// long a step may take: it shares the window with the display of data arriving at full speed.
constexpr qsizetype kPiece = qsizetype(1) << 18;
constexpr qint64 kStepNs = 5'000'000;

} // namespace

PaneTextJob::PaneTextJob(ReadPane& pane, QObject* parent) : QObject(parent), m_pane(pane) {
    start();
    m_copied.reserve(m_total);
}

PaneTextJob::PaneTextJob(ReadPane& pane, const QString& path, QObject* parent, Content content,
                         std::function<QByteArray(QStringView)> encode)
    : QObject(parent), m_pane(pane), m_path(path), m_content(content),
      m_encode(encode ? std::move(encode) : [](QStringView text) { return textToBytes(text); }) {
    // Told on the writer's thread; handled on this one.
    m_writer = std::make_unique<SaveFileWriter>(path, [this] {
        QMetaObject::invokeMethod(this, &PaneTextJob::writerChanged, Qt::QueuedConnection);
    });
    start();
}

// The writer, dropped first, is never heard from afterwards.
PaneTextJob::~PaneTextJob() = default;

void PaneTextJob::start() {
    m_total = m_content == Content::Record ? m_pane.text().recordSize() : m_pane.length();
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(0);
    connect(m_timer, &QTimer::timeout, this, [this] { step(kStepNs); });
    connect(&m_pane, &ReadPane::cleared, this, &PaneTextJob::cancel);
    m_timer->start();
}

void PaneTextJob::step(qint64 budgetNs) {
    if (m_ended && budgetNs != 0)
        return;
    QElapsedTimer clock;
    clock.start();
    bool first = true;
    while (!m_ended && m_done < m_total &&
           (std::exchange(first, false) || budgetNs == 0 || clock.nsecsElapsed() < budgetNs)) {
        qsizetype to = std::min(m_total, m_done + kPiece);
        // A character in two halves is encoded whole, in one piece.
        if (m_content == Content::Text && to < m_total &&
            QChar::isHighSurrogate(m_pane.text().at(to - 1)))
            ++to;
        if (!m_writer) {
            m_copied += m_pane.textBetween(m_done, to);
            m_done = to;
            continue;
        }
        if (!m_writer->hasRoom()) {
            if (budgetNs != 0)
                break; // goes on when the writer makes room
            m_writer->waitForRoom();
            continue;
        }
        const QByteArray bytes = m_content == Content::Record
                                     ? m_pane.text().record(m_done, to)
                                     : m_encode(m_pane.textBetween(m_done, to));
        if (!m_writer->push(bytes))
            break; // the writer stopped: writerChanged() says why
        m_done = to;
    }
    if (!m_ended && m_done == m_total) {
        if (!m_writer) {
            QGuiApplication::clipboard()->setText(m_copied);
            m_copied.clear();
            end(Outcome::Done);
        } else if (!m_committing) {
            m_committing = true;
            m_writer->commit();
        }
    }
    if (m_writer && budgetNs == 0) {
        m_writer->wait();
        writerChanged();
    }
    if (m_ended)
        return;
    // Full queue: writerChanged() goes on once the writer has made room.
    if (m_done < m_total && (!m_writer || m_writer->hasRoom()))
        m_timer->start();
    emit progressed();
}

void PaneTextJob::writerChanged() {
    if (!m_ended) {
        switch (m_writer->state()) {
        case SaveFileWriter::State::Committed:
            end(Outcome::Done);
            break;
        case SaveFileWriter::State::Failed:
            end(Outcome::Failed, m_writer->errorString());
            break;
        case SaveFileWriter::State::Cancelled:
            end(Outcome::Cancelled);
            break;
        case SaveFileWriter::State::Writing:
            if (m_done < m_total && !m_timer->isActive())
                m_timer->start();
            break;
        }
    }
    deleteWhenStopped();
}

void PaneTextJob::cancel() {
    if (m_ended)
        return;
    if (m_writer)
        m_writer->cancel();
    m_copied.clear();
    end(Outcome::Cancelled);
}

void PaneTextJob::end(Outcome outcome, const QString& error) {
    m_ended = true;
    m_timer->stop();
    disconnect(&m_pane, nullptr, this, nullptr);
    emit finished(outcome, error);
    deleteWhenStopped();
}

// A cancelled save's writer may still be removing its temporary file; the job waits for that
// (without blocking) so that finish() can be called after a cancel.
void PaneTextJob::deleteWhenStopped() {
    if (m_ended && (!m_writer || m_writer->isStopped()))
        deleteLater();
}
