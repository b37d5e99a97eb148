// Control lines on loop:// (DTR reads back as DSR, RTS as CTS) in a connected main window:
// how long after a click on DTR the DSR indicator lights (goal: within 20 ms), and how long
// Pulse (DTR) and Reset board keep the lines changed, read from the indicators (goals: the
// configured 100 ms, never shorter). Each figure is the middle of 9 tries.

#include "app/linebar.h"
#include "connectedwindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

bool lit(const QLabel* indicator) {
    return indicator->property("lit").toBool();
}

// Runs the window's events until `done`, at most 2 s; the time that took, in ms (-1: never).
double until(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 2000)
            return -1;
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return double(clock.nsecsElapsed()) / 1e6;
}

double middle(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ConnectedWindow window(QStringLiteral("loop://"));
    if (!window.connected())
        return 1;
    LineBar& bar = *window.form->PanelLines;
    until([] { return false; }); // start-up settles (2 s)
    std::vector<double> react, pulse, reset;
    for (int i = 0; i < 9; ++i) {
        // DTR up: DSR lights.
        if (bar.ButtonDtr->isChecked())
            bar.ButtonDtr->click();
        until([&] { return !lit(bar.LineDsr); });
        bar.ButtonDtr->click();
        react.push_back(until([&] { return lit(bar.LineDsr); }));
        // Pulse drops DTR for PulseMs: DSR goes dark, then lights again.
        bar.PulseDtr->trigger();
        bar.ButtonPulse->click();
        until([&] { return !lit(bar.LineDsr); });
        pulse.push_back(until([&] { return lit(bar.LineDsr); }));
        // Reset board: RTS on (CTS lit) for its hold, then released.
        bar.ButtonResetBoard->click();
        until([&] { return lit(bar.LineCts); });
        reset.push_back(until([&] { return !lit(bar.LineCts); }));
        until([&] { return bar.ButtonDtr->isEnabled(); });
    }
    std::printf("dtr_click_to_dsr_lit_ms %.1f (goal: within 20)\n", middle(react));
    std::printf("pulse_dtr_ms %.1f (goal: 100, as PulseMs)\n", middle(pulse));
    std::printf("reset_board_hold_ms %.1f (goal: 100)\n", middle(reset));
    return 0;
}
