// The main window's control-line bar: showing the lines the watcher reports, setting DTR and
// RTS, the timed Pulse, Reset board and Break, View > Control Lines, and the line's error
// counts in the status bar.

#include "app/linebar.h"
#include "app/linecountertext.h"
#include "app/linesequencerunner.h"
#include "app/statustext.h"
#include "app/tappform.h"

#include <QAction>
#include <QStatusBar>

namespace {

const QString kSettings = QStringLiteral("Settings");
constexpr int kDefaultPulseMs = 100;
constexpr int kDefaultBreakMs = 250;
constexpr int kLongestMs = 10000; // a typo must not hold a board in reset for minutes

} // namespace

void TAppForm::connectLineHandlers() {
    LineRunner =
        new LineSequenceRunner([this](const LineStep& step) { applyLineStep(step); }, this);
    LineRunner->setObjectName(QStringLiteral("LineRunner"));
    connect(LineRunner, &LineSequenceRunner::finished, this, [this] {
        PanelLines->setBusy(false);
        readLinesNow();
    });
    connect(ControlLines1, &QAction::triggered, this, &TAppForm::ControlLines1Click);
    connect(PanelLines, &LineBar::dtrClicked, this,
            [this](bool on) { setOutputLine(ModemLine::Dtr, on); });
    connect(PanelLines, &LineBar::rtsClicked, this,
            [this](bool on) { setOutputLine(ModemLine::Rts, on); });
    connect(PanelLines, &LineBar::pulseClicked, this, [this] {
        unsigned now = 0;
        if (SerialDevice* device = m_port.device())
            device->lines(&now);
        runLineSequence(
            LineSequence::pulse(PanelLines->pulseLines(), now, lineMs("PulseMs", kDefaultPulseMs)));
    });
    connect(PanelLines, &LineBar::resetClicked, this,
            [this] { runLineSequence(LineSequence::resetBoard()); });
    connect(PanelLines, &LineBar::breakClicked, this, [this] {
        runLineSequence(LineSequence::breakFor(lineMs("BreakMs", kDefaultBreakMs)));
    });

    // The watcher of an earlier device has been joined before the count moves on, so what it
    // reported carries that device's count.
    m_port.setLineReport([this](const LineReading& reading) {
        const int generation = m_lineGeneration.load();
        QMetaObject::invokeMethod(
            this, [this, reading, generation] { showLineReading(reading, generation); },
            Qt::QueuedConnection);
    });

    StatusBarLineErrors = new StatusText(QString(), 200, StatusBar1);
    StatusBarLineErrors->setObjectName(QStringLiteral("StatusBarLineErrors"));
    StatusBarLineErrors->setToolTip(LineCounterText::toolTip());
    StatusBar1->insertWidget(2, StatusBarLineErrors);
    StatusBarLineErrors->hide();
}

void TAppForm::applyStoredLineBarSettings() {
    const bool shown =
        m_settings->ReadString(kSettings, "ShowLines", QString()) != QLatin1String("OFF");
    ControlLines1->setChecked(shown);
    PanelLines->setVisible(shown);
    m_port.setLinePolling(shown);
}

void TAppForm::ControlLines1Click() {
    const bool shown = ControlLines1->isChecked();
    PanelLines->setVisible(shown);
    // Where the driver cannot wait for a change, the lines are read by time: only while shown.
    m_port.setLinePolling(shown);
    writeSetting("ShowLines", shown ? "ON" : "OFF");
}

int TAppForm::lineMs(const char* key, int fallback) const {
    bool ok = false;
    const int ms = m_settings->ReadString(kSettings, key, QString()).trimmed().toInt(&ok);
    return ok && ms > 0 ? std::min(ms, kLongestMs) : fallback;
}

void TAppForm::linesConnected() {
    PanelLines->setConnected(true);
    if (RTSTG->isChecked())
        PanelLines->setRtsLocked(
            QStringLiteral("the port moves RTS itself around each write (Advanced > RTS > "
                           "Toggle)"));
    else if (RTSHS->isChecked())
        PanelLines->setRtsLocked(
            QStringLiteral("the driver moves RTS itself for flow control (Advanced > RTS > "
                           "Handshake)"));
    // Ending a BREAK that is not there changes nothing, and tells whether the port has one.
    if (SerialDevice* device = m_port.device()) {
        const DeviceError error = device->setBreak(false);
        PanelLines->setBreakUnavailable(error.kind == DeviceError::NotAvailable ? error.detail
                                                                                : QString());
    }
    readLinesNow();
    StatusBarLineErrors->clear();
    StatusBarLineErrors->hide();
}

void TAppForm::linesDisconnected() {
    LineRunner->finish();
    ++m_lineGeneration; // the watcher has stopped: what it still posted is not for the next
    PanelLines->setConnected(false);
}

void TAppForm::showLineReading(const LineReading& reading, int generation) {
    if (generation != m_lineGeneration || !PortConnected || DeviceGone)
        return; // an earlier connection's, or the device's last words as it went
    if (reading.error.kind == DeviceError::NotAvailable)
        PanelLines->setLinesUnavailable(reading.error.detail);
    else if (!reading.error)
        PanelLines->showLines(reading.lines);
}

void TAppForm::readLinesNow() {
    SerialDevice* device = m_port.device();
    if (!device || !PortConnected)
        return;
    unsigned lines = 0;
    const DeviceError error = device->lines(&lines);
    if (error.kind == DeviceError::NotAvailable)
        PanelLines->setLinesUnavailable(error.detail);
    else if (!error)
        PanelLines->showLines(lines);
}

void TAppForm::setOutputLine(unsigned line, bool on) {
    applyLineStep({LineStep::Lines, line, on ? line : 0u, 0});
    readLinesNow(); // the button shows what the line is, not what was asked
}

void TAppForm::runLineSequence(QList<LineStep> steps) {
    if (!m_port.device() || LineRunner->isRunning())
        return;
    PanelLines->setBusy(true);
    LineRunner->start(std::move(steps));
}

void TAppForm::applyLineStep(const LineStep& step) {
    SerialDevice* device = m_port.device();
    if (!device)
        return; // gone meanwhile: nothing left to restore
    const DeviceError error = step.kind == LineStep::Break
                                  ? device->setBreak(step.state != 0)
                                  : device->setLines(step.mask, step.state);
    if (error.kind != DeviceError::NotAvailable)
        return;
    if (step.kind == LineStep::Break)
        PanelLines->setBreakUnavailable(error.detail);
    else
        PanelLines->setLinesUnavailable(error.detail);
}

void TAppForm::showLineCounters() {
    LineCounters counters;
    SerialDevice* device = m_port.device();
    if (!device || device->counters(&counters))
        return; // none to read (or the device cannot count): nothing to show
    const QString text = LineCounterText::summary(counters);
    if (text == StatusBarLineErrors->text())
        return;
    StatusBarLineErrors->setText(text);
    StatusBarLineErrors->setVisible(!text.isEmpty());
}
