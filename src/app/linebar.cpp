/*
 * Builds the bar's widgets once and keeps their enabled state, tooltips and indicator colours in
 * step with four inputs: whether a port is connected, whether an action is running, the last
 * modem-line bits, and the reasons a feature is missing. Each setter stores its input and calls
 * refresh(), which decides every control's state through offer() and then repaints the indicators.
 * showLines() and palette changes repaint only. Button clicks are forwarded as the class's own
 * signals, and pulseLines() reads the Pulse menu's choice when the window asks for it.
 */
#include "app/linebar.h"

#include "port/controllines.h"

#include <QActionGroup>
#include <QColor>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// The original tooltip is kept in the "tip" property so offer() can restore it once a reason
// clears. Every label gets the width of the text DCD plus 14 pixels, so all four share one size
// whether lit or dark.
QLabel* indicator(const char* name, const QString& text, const QString& tip, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignCenter);
    label->setToolTip(tip);
    label->setProperty("tip", tip);
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("DCD")) + 14);
    return label;
}

QToolButton* toolButton(const char* name, const QString& text, const QString& tip,
                        QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolTip(tip);
    button->setProperty("tip", tip);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

QPushButton* pushButton(const char* name, const QString& text, const QString& tip,
                        QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tip);
    button->setProperty("tip", tip);
    return button;
}

// Enables `w` when `usable`; its tooltip gives `reason` when there is one, else its own text.
void offer(QWidget* w, bool usable, const QString& reason) {
    // A reason always disables the control, even when usable is true. For example, a connected,
    // idle DTR button with a lines reason stays disabled, and its tooltip reads "not available: "
    // followed by the reason.
    w->setEnabled(usable && reason.isEmpty());
    w->setToolTip(reason.isEmpty() ? w->property("tip").toString()
                                   : QStringLiteral("not available: ") + reason);
}

} // namespace

LineBar::LineBar(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 0, 6, 3);
    row->setSpacing(4);
    LineCts = indicator("LineCts", QStringLiteral("CTS"),
                        QStringLiteral("Clear To Send (input): lit while high"), this);
    LineDsr = indicator("LineDsr", QStringLiteral("DSR"),
                        QStringLiteral("Data Set Ready (input): lit while high"), this);
    LineDcd = indicator("LineDcd", QStringLiteral("DCD"),
                        QStringLiteral("Data Carrier Detect (input): lit while high"), this);
    LineRi = indicator("LineRi", QStringLiteral("RI"),
                       QStringLiteral("Ring Indicator (input): lit while high"), this);
    for (QLabel* label : {LineCts, LineDsr, LineDcd, LineRi})
        row->addWidget(label);
    row->addSpacing(12);

    // The ampersand marks the Alt shortcut letter, here D.
    ButtonDtr = toolButton("ButtonDtr", QStringLiteral("&DTR"),
                           QStringLiteral("Data Terminal Ready (output): pressed while on"), this);
    ButtonRts = toolButton("ButtonRts", QStringLiteral("&RTS"),
                           QStringLiteral("Request To Send (output): pressed while on"), this);
    for (QToolButton* b : {ButtonDtr, ButtonRts}) {
        b->setCheckable(true);
        row->addWidget(b);
    }
    connect(ButtonDtr, &QToolButton::clicked, this, &LineBar::dtrClicked);
    connect(ButtonRts, &QToolButton::clicked, this, &LineBar::rtsClicked);

    ButtonPulse = toolButton("ButtonPulse", QStringLiteral("&Pulse"),
                             QStringLiteral("Flips DTR, RTS or both for a moment and puts them "
                                            "back (the arrow chooses which; the time is PulseMs "
                                            "in settings.ini)"),
                             this);
    // Clicking the main part of the button emits clicked and starts a pulse. The arrow only opens
    // the menu of choices.
    ButtonPulse->setPopupMode(QToolButton::MenuButtonPopup);
    auto* menu = new QMenu(ButtonPulse);
    menu->setObjectName(QStringLiteral("PulseMenu"));
    // A QActionGroup is exclusive by default, so checking one choice unchecks the others.
    auto* group = new QActionGroup(menu);
    const auto choice = [&](const char* name, const QString& text) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        group->addAction(a);
        return a;
    };
    PulseDtr = choice("PulseDtr", QStringLiteral("Pulse DTR"));
    PulseRts = choice("PulseRts", QStringLiteral("Pulse RTS"));
    PulseBoth = choice("PulseBoth", QStringLiteral("Pulse DTR and RTS"));
    PulseDtr->setChecked(true);
    ButtonPulse->setMenu(menu);
    connect(ButtonPulse, &QToolButton::clicked, this, &LineBar::pulseClicked);
    row->addWidget(ButtonPulse);

    ButtonResetBoard = pushButton(
        "ButtonResetBoard", QStringLiteral("Reset &board"),
        QStringLiteral("Resets an ESP32/ESP8266 board with the usual auto-reset wiring: DTR off "
                       "and RTS on (EN low) for 100 ms, then both off"),
        this);
    connect(ButtonResetBoard, &QPushButton::clicked, this, &LineBar::resetClicked);
    row->addWidget(ButtonResetBoard);
    ButtonBreak = pushButton(
        "ButtonBreak", QStringLiteral("Brea&k"),
        QStringLiteral("Sends a BREAK (the line held low; the time is BreakMs in settings.ini)"),
        this);
    connect(ButtonBreak, &QPushButton::clicked, this, &LineBar::breakClicked);
    row->addWidget(ButtonBreak);
    row->addStretch(1);
    // The bar starts disconnected, so this first refresh disables every control and darkens the
    // indicators.
    refresh();
}

void LineBar::showLines(unsigned lines) {
    m_lines = lines;
    // Here the outputs follow the device, not a click. Only user clicks emit clicked, and the
    // blockers also keep toggled quiet while the buttons are set.
    const QSignalBlocker quietDtr(ButtonDtr), quietRts(ButtonRts);
    ButtonDtr->setChecked(lines & ModemLine::Dtr);
    ButtonRts->setChecked(lines & ModemLine::Rts);
    paintIndicators();
}

void LineBar::setConnected(bool connected) {
    m_connected = connected;
    if (!connected) {
        // A disconnect drops the running action and every reason, so the next connection starts
        // with nothing disabled until the window reports again.
        m_busy = false;
        m_linesReason.clear();
        m_breakReason.clear();
        m_rtsReason.clear();
        showLines(0);
    }
    refresh();
}

void LineBar::setLinesUnavailable(const QString& reason) {
    m_linesReason = reason;
    // When the device has no modem lines, the lines are shown as all off rather than as their last
    // value.
    if (!reason.isEmpty())
        showLines(0);
    refresh();
}

void LineBar::setBreakUnavailable(const QString& reason) {
    m_breakReason = reason;
    refresh();
}

void LineBar::setRtsLocked(const QString& reason) {
    m_rtsReason = reason;
    refresh();
}

void LineBar::setBusy(bool busy) {
    m_busy = busy;
    refresh();
}

unsigned LineBar::pulseLines() const {
    // If neither the RTS nor the Both choice is checked, the result falls back to DTR, the choice
    // the constructor checks.
    if (PulseRts->isChecked())
        return ModemLine::Rts;
    if (PulseBoth->isChecked())
        return ModemLine::Dtr | ModemLine::Rts;
    return ModemLine::Dtr;
}

void LineBar::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The outline colour is derived from the palette, so switching between light and dark needs a
    // repaint.
    if (event->type() == QEvent::PaletteChange)
        paintIndicators();
}

void LineBar::refresh() {
    const bool idle = m_connected && !m_busy;
    for (QLabel* label : {LineCts, LineDsr, LineDcd, LineRi})
        offer(label, m_connected, m_linesReason);
    offer(ButtonDtr, idle, m_linesReason);
    // A missing-lines reason outranks the RTS lock, so the tooltip names the cause that applies to
    // every line.
    offer(ButtonRts, idle, m_linesReason.isEmpty() ? m_rtsReason : m_linesReason);
    offer(ButtonPulse, idle, m_linesReason);
    offer(ButtonResetBoard, idle, m_linesReason);
    offer(ButtonBreak, idle, m_breakReason);
    paintIndicators();
}

void LineBar::paintIndicators() {
    const std::pair<QLabel*, unsigned> indicators[] = {
        {LineCts, ModemLine::Cts},
        {LineDsr, ModemLine::Dsr},
        {LineDcd, ModemLine::Dcd},
        {LineRi, ModemLine::Ri},
    };
    // Lit: white on green, readable on light and dark palettes alike. Dark: the palette's own
    // text in an outline, so an unlit line never looks like a lit one on either.
    const QString lit =
        QStringLiteral("QLabel { background: #1a7f37; color: white; border: 1px solid #116329; "
                       "border-radius: 3px; padding: 2px 4px; }");
    // The outline lies halfway between the window and its text: plain on either palette.
    const QColor back = palette().color(QPalette::Window),
                 fore = palette().color(QPalette::WindowText);
    // Each channel is averaged: a white window with black text gives 127,127,127, a mid grey that
    // shows on both palettes.
    const QColor edge((back.red() + fore.red()) / 2, (back.green() + fore.green()) / 2,
                      (back.blue() + fore.blue()) / 2);
    const QString dark =
        QStringLiteral("QLabel { border: 1px solid %1; border-radius: 3px; padding: 2px 4px; }")
            .arg(edge.name());
    for (const auto& [label, bit] : indicators) {
        // Any lines reason darkens every indicator, whatever bits were last shown.
        const bool on = m_connected && m_linesReason.isEmpty() && (m_lines & bit);
        label->setProperty("lit", on);
        const QString& sheet = on ? lit : dark;
        // Setting an identical style sheet would still restyle the label, so it is set only when
        // it changes.
        if (label->styleSheet() != sheet)
            label->setStyleSheet(sheet);
    }
}
