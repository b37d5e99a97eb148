// The main window's receive path: taking what the port reader has read, the display tick,
// and the traffic log controls.

#include "app/tappform.h"
#include "receive/bytecodecs.h"
#include "receive/readpane.h"
#include "receive/trafficlog.h"

#include <QAction>
#include <QButtonGroup>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace {
const QString kSection = QStringLiteral("Settings");
// One wake-up of the window takes at most about this much from the reader, so appending a
// backlog cannot stall the window; what is left keeps the reader's wake descriptor readable,
// so the next one follows as soon as other events are handled.
constexpr qint64 kMaxReadPerTick = 256 * 1024;
// Text waiting for the display tick is shown at once when it reaches this much: a fast line
// would otherwise pile up a tick's worth of it, at two bytes a character, on top of the pane.
constexpr qsizetype kMaxPending = 256 * 1024;
} // namespace

void TAppForm::connectReceiveHandlers() {
    connect(TimerDisplay, &QTimer::timeout, this, &TAppForm::TimerDisplayTimer);
    connect(Timestamps1, &QAction::triggered, this, &TAppForm::Timestamps1Click);
    connect(TerminalColors1, &QAction::triggered, this, &TAppForm::TerminalColors1Click);
    connect(Latin11, &QAction::triggered, this, &TAppForm::TextEncodingClick);
    connect(UTF81, &QAction::triggered, this, &TAppForm::TextEncodingClick);
    connect(DumpLayout1, &QAction::triggered, this, &TAppForm::DumpLayout1Click);
    connect(LogRaw1, &QAction::triggered, this, &TAppForm::LogRaw1Click);
    connect(SaveRaw1, &QAction::triggered, this, &TAppForm::SaveRaw1Click);
    setupPaneTarget();
    connect(ReadTypeGroup, &QButtonGroup::buttonToggled, this, [this] { applyPaneFixedPitch(); });
    connect(ButtonLog, &QPushButton::clicked, this, &TAppForm::ButtonLogClick);
    connect(Button7, &QPushButton::clicked, this, &TAppForm::Button7Click);
}

qint64 TAppForm::ComOku() {
    PortReader* reader = m_port.reader();
    if (!reader)
        return 0;
    const PortReader::Batch batch = reader->take(kMaxReadPerTick);
    takeReceived(batch, *reader);
    // Everything read before the device went away has been taken: let go of it. A failed
    // read that is not the device going away stays silent, as it always was.
    if (batch.ended)
        portWentAway();
    return batch.bytes;
}

void TAppForm::takeReceived(const PortReader::Batch& batch, const PortReader& reader) {
    if (batch.lost > 0) {
        m_lostBytes += batch.lost;
        const QString lost =
            QStringLiteral("%1 bytes lost: the window could not keep up").arg(m_lostBytes);
        qWarning("%s", qUtf8Printable(lost));
        showConnectedStatus(QStringLiteral(" (") + lost + QStringLiteral(")"));
    }
    if (batch.chunks.empty())
        return;
    const bool stamping = Timestamps1->isChecked();
    // Each chunk's read time on the window's clock: its time now, less how long ago the
    // reader read the chunk.
    const QDateTime clockNow = stamping ? m_env.clock() : QDateTime();
    const PortReader::Clock::time_point readerNow =
        stamping ? reader.now() : PortReader::Clock::time_point();
    for (const PortReader::Chunk& chunk : batch.chunks) {
        if (stamping) {
            const auto ago =
                std::chrono::duration_cast<std::chrono::milliseconds>(readerNow - chunk.readAt);
            m_pendingReadTimes.append(
                {PendingReceived.size(), clockNow.addMSecs(-std::max<qint64>(ago.count(), 0))});
        }
        // Each byte is one character of the same code (Latin-1).
        PendingReceived.append(QLatin1StringView(chunk.bytes));
    }
    BytesReadCount += quint64(batch.bytes);
}

void TAppForm::TimerReadPortTimer() {
    if (ComOku() == 0)
        return;
    wakeDisplay();
    if (PendingReceived.size() >= kMaxPending)
        TimerDisplayTimer();
}

void TAppForm::portReadable() {
    // A slow stream waits for the display tick, which would show it no sooner and takes what
    // is queued: until the ticks stop, the reader wakes the window only for a backlog, so the
    // window wakes once a tick instead of once a read. The reader keeps each chunk's read
    // time, so stamps do not move. A backlog, dropped bytes and the end of reading are taken
    // at once.
    PortReader* reader = m_port.reader();
    if (PortConnected && reader && reader->queuedBytes() + PendingReceived.size() < kMaxPending &&
        !reader->setWakeThreshold(kMaxPending)) {
        wakeDisplay();
        return;
    }
    TimerReadPortTimer();
}

void TAppForm::wakeDisplay() {
    if (PortConnected && !TimerDisplay->isActive())
        TimerDisplay->start();
}

void TAppForm::TimerDisplayTimer() {
    ComOku(); // what came since the last tick
    if (PendingReceived.isEmpty() && m_shownRead == BytesReadCount &&
        m_shownSent == BytesSentCount) {
        // Nothing new since the last tick: sleep until a read or a send wakes it again.
        TimerDisplay->stop();
        if (PortReader* reader = m_port.reader())
            reader->setWakeThreshold(1);
        return;
    }
    statusPanel(1)->setText("Bytes Read: " + QString::number(BytesReadCount));
    showLineCounters();
    statusPanel(2)->setText("Bytes Sent: " + QString::number(BytesSentCount));
    m_shownRead = BytesReadCount;
    m_shownSent = BytesSentCount;
    if (PendingReceived.isEmpty())
        return;
    showPending(readView(), isLogging());
    PendingReceived.clear();
    m_pendingReadTimes.clear(); // times of text read while stamping, shown without: dropped
}

ReadView TAppForm::readView() const {
    if (RadioButton2->isChecked())
        return ReadView::Hex;
    if (RadioButton3->isChecked())
        return ReadView::Dec;
    if (RadioButton4->isChecked())
        return ReadView::Oct;
    if (RadioButton5->isChecked())
        return ReadView::Bin;
    return ReadView::Ascii;
}

void TAppForm::Timestamps1Click() {
    const bool on = Timestamps1->isChecked();
    // Text read just before, still waiting for the display tick: now is the nearest time known.
    if (on && !PendingReceived.isEmpty() && m_pendingReadTimes.isEmpty())
        m_pendingReadTimes.append({0, m_env.clock()});
    writeSetting("Timestamps", on ? "ON" : "OFF");
}

void TAppForm::applyStoredRenderingSettings() {
    const auto on = [&](const char* key) {
        return m_settings->ReadString(kSection, key, QString()) == QLatin1String("ON");
    };
    TerminalColors1->setChecked(on("TerminalColors"));
    (m_settings->ReadString(kSection, "TextEncoding", QString()) == QLatin1String("UTF-8")
         ? UTF81
         : Latin11)
        ->setChecked(true);
    DumpLayout1->setChecked(on("DumpLayout"));
    applyPaneFixedPitch();
    LogRaw1->setChecked(on("LogRaw"));
}

TextEncoding TAppForm::textEncoding() const {
    return UTF81->isChecked() ? TextEncoding::Utf8 : TextEncoding::Latin1;
}

void TAppForm::TerminalColors1Click() {
    writeSetting("TerminalColors", TerminalColors1->isChecked() ? "ON" : "OFF");
}

void TAppForm::TextEncodingClick() {
    writeSetting("TextEncoding", UTF81->isChecked() ? "UTF-8" : "Latin-1");
}

void TAppForm::DumpLayout1Click() {
    writeSetting("DumpLayout", DumpLayout1->isChecked() ? "ON" : "OFF");
    applyPaneFixedPitch();
}

void TAppForm::LogRaw1Click() {
    writeSetting("LogRaw", LogRaw1->isChecked() ? "ON" : "OFF");
}

void TAppForm::LogKaydet(const QString& appendStr, const QString& fileNameType) {
    const bool queued = logWriter().enqueue(EditLogDir->text(), m_env.clock().date(), fileNameType,
                                            appendStr.toUtf8());
    if (!queued && m_logDropped)
        showLogNote(); // the note's count of dropped bytes goes on
}

void TAppForm::LogKaydetRaw(const QByteArray& bytes, const QString& fileNameType) {
    const bool queued = logWriter().enqueue(EditLogDir->text(), m_env.clock().date(), fileNameType,
                                            bytes, TrafficLogFormat::Raw);
    if (!queued && m_logDropped)
        showLogNote();
}

bool TAppForm::waitLogWritten(QDeadlineTimer deadline) {
    return !m_logWriter || m_logWriter->waitIdle(deadline);
}

TrafficLogWriter& TAppForm::logWriter() {
    if (!m_logWriter) {
        TrafficLogWriter::Options options = trafficLogOptions;
        // Posted: the writer's thread must never wait for the window. The writer drops this
        // callback before the window goes, and posted calls die with the window.
        options.report = [this](const TrafficLogProblem& problem) {
            QMetaObject::invokeMethod(
                this, [this, problem] { showLogProblem(problem); }, Qt::QueuedConnection);
        };
        m_logWriter = std::make_unique<TrafficLogWriter>(std::move(options));
    }
    return *m_logWriter;
}

namespace {
// Why the log could not be written, after "Cannot write the log to FOLDER: ".
QString logFailureReason(const TrafficLogError& error) {
    const QString file = QFileInfo(error.path).fileName();
    switch (error.kind) {
    case TrafficLogError::FolderNotMade:
        return QStringLiteral("the folder cannot be created (") + qt_error_string(error.sysErrno) +
               QLatin1Char(')');
    case TrafficLogError::NotOpened:
        return QStringLiteral("cannot open \"") + file + QStringLiteral("\" (") +
               qt_error_string(error.sysErrno) + QLatin1Char(')');
    case TrafficLogError::NotRegular:
        return QLatin1Char('"') + file + QStringLiteral("\" is not a regular file");
    case TrafficLogError::NotWritten:
        return qt_error_string(error.sysErrno);
    case TrafficLogError::NoFolder:
    case TrafficLogError::None:
        break;
    }
    return QStringLiteral("no folder is set");
}
} // namespace

void TAppForm::showLogProblem(const TrafficLogProblem& problem) {
    if (problem.kind == TrafficLogProblem::Dropped) {
        m_logDropped = true;
    } else {
        // The folder named, or none when it is empty.
        const QString lead = problem.folder.isEmpty() ? QStringLiteral("Cannot write the log")
                                                      : QStringLiteral("Cannot write the log to ");
        m_logFailure =
            lead + problem.folder + QStringLiteral(": ") + logFailureReason(problem.error);
        m_logFailureFolderFrom = lead.size();
        m_logFailureFolderLength = problem.folder.size();
    }
    showLogNote();
}

void TAppForm::showLogNote() {
    if (!m_logNote) {
        m_logNote = new StatusText(QString(), 400, StatusBar1);
        m_logNote->setObjectName(QStringLiteral("StatusBarLogNote"));
        // However narrow the window, the note keeps room to say what it is about.
        m_logNote->setMinimumWidth(m_logNote->fontMetrics().horizontalAdvance(
                                       QStringLiteral("Cannot write the log ") + QChar(0x2026)) +
                                   8);
        StatusBar1->addPermanentWidget(m_logNote, 3);
    }
    QString text = m_logFailure;
    if (m_logDropped) {
        if (!text.isEmpty())
            text += QStringLiteral("; ");
        text += QString::number(m_logWriter ? m_logWriter->droppedBytes() : 0) +
                QStringLiteral(" bytes of the log were dropped: the disk is too slow");
    }
    // A long folder gives way in its middle, so the reason stays readable; the tooltip holds
    // the whole text.
    m_logNote->setTextEliding(text, m_logFailureFolderFrom,
                              m_logFailure.isEmpty() ? 0 : m_logFailureFolderLength);
    m_logNote->show();
}

void TAppForm::ButtonLogClick() {
    // Kept in a member: the caption may be translated.
    const bool start = !m_logging;
    m_logging = start;
    ButtonLog->setText(start ? QStringLiteral("Stop Logging") : QStringLiteral("Start Logging"));
    for (QWidget* w : {static_cast<QWidget*>(Label6), static_cast<QWidget*>(EditLogDir),
                       static_cast<QWidget*>(Button7)})
        w->setEnabled(start);
    // Stopping loses nothing: what is queued is still written. A new session may report again.
    if (start) {
        logWriter().startSession();
        m_logFailure.clear();
        m_logDropped = false;
        if (m_logNote)
            m_logNote->hide();
    }
}

void TAppForm::Button7Click() {
    const QString title = QStringLiteral("Select folder:");
    const QString accept = QStringLiteral("Select");
    QString folder;
    if (m_env.chooseFolder) {
        folder = m_env.chooseFolder(title, accept, LastBrowseFolder);
    } else {
        QFileDialog dialog(this, title, LastBrowseFolder);
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        dialog.setLabelText(QFileDialog::Accept, accept);
        if (!LastBrowseFolder.isEmpty())
            dialog.selectFile(LastBrowseFolder);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            folder = dialog.selectedFiles().constFirst();
    }
    if (folder.isEmpty())
        return;
    LastBrowseFolder = folder;
    EditLogDir->setText(folder);
}
