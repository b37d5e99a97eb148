#pragma once

// LineBar: the row of control lines under the settings row. Indicators CTS, DSR, DCD and RI
// (lit while the line is high; their "lit" property says so), buttons DTR and RTS that show
// and set the outputs, and Pulse, Reset board and Break. The bar only shows and asks: each
// button is a signal, and the window does the work. A control the device does not have is
// disabled with the reason in its tooltip ("not available: ..."); every control is disabled
// while disconnected, and the action buttons while one of them is running.

#include <QWidget>

class QAction;
class QLabel;
class QPushButton;
class QToolButton;

class LineBar : public QWidget {
    Q_OBJECT
public:
    explicit LineBar(QWidget* parent = nullptr);

    // Lights the indicators and sets the DTR and RTS buttons from ModemLine bits.
    void showLines(unsigned lines);
    // Connected: the controls are usable; disconnected: all disabled and dark.
    void setConnected(bool connected);
    // Why the device has no modem lines (empty: it has them); the indicators, DTR, RTS, Pulse
    // and Reset board show it.
    void setLinesUnavailable(const QString& reason);
    // Why the device cannot send BREAK (empty: it can).
    void setBreakUnavailable(const QString& reason);
    // Why the RTS button cannot be used while the device moves RTS itself (empty: it can).
    void setRtsLocked(const QString& reason);
    // A Pulse, Reset board or Break is running: the outputs and the actions wait for its end.
    void setBusy(bool busy);
    // The outputs Pulse flips (ModemLine::Dtr, ModemLine::Rts or both), as its menu chose.
    unsigned pulseLines() const;

    QLabel *LineCts = nullptr, *LineDsr = nullptr, *LineDcd = nullptr, *LineRi = nullptr;
    QToolButton *ButtonDtr = nullptr, *ButtonRts = nullptr, *ButtonPulse = nullptr;
    QAction *PulseDtr = nullptr, *PulseRts = nullptr, *PulseBoth = nullptr;
    QPushButton *ButtonResetBoard = nullptr, *ButtonBreak = nullptr;

signals:
    void dtrClicked(bool on);
    void rtsClicked(bool on);
    void pulseClicked();
    void resetClicked();
    void breakClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    bool m_connected = false;
    bool m_busy = false;
    unsigned m_lines = 0;
    QString m_linesReason, m_breakReason, m_rtsReason;
    void refresh();
    void paintIndicators();
};
