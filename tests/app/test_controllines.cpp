/*
 * Tests the modem-line controls: the step lists that LineSequence builds for pulse, board reset
 * and break, the text LineCounterText makes from error counts, the LineSequenceRunner that applies
 * steps in turn, and the window's LineBar on a loop-back port. The window tests connect through a
 * RecordingLoopback. It writes each setLines and setBreak request into a shared LineLog and
 * returns whatever counters the test puts there, so the expected order of requests can be compared
 * as text. Runner waits are never slept through: a test reads the runner's timer interval and then
 * calls advance() or finish().
 */
#include "app/linebar.h"
#include "app/linecountertext.h"
#include "app/linesequence.h"
#include "app/linesequencerunner.h"
#include "port/loopbackdevice.h"
#include "support/appformfixture.h"
#include "support/pseudoterminal.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

using ML = QList<LineStep>;
// These are the two output lines as bits, combined with |; D | R selects both.
constexpr unsigned D = ModemLine::Dtr, R = ModemLine::Rts;

// Read from these cases, each step holds a kind, a mask, the level for the lines in that mask, and
// a wait. For example, pulse(D, D | R, 100) drops D for 100 ms and then sets it back to its
// reading D, leaving R untouched.
TEST(LineSequence, StepsOfPulseResetAndBreak) {
    struct Case {
        const char* what;
        QList<LineStep> steps, expected;
    };
    const Case cases[] = {
        // Lines up (as after a connect): the chosen ones drop and come back, the other stays.
        {"DTR from both up", LineSequence::pulse(D, D | R, 100),
         ML{{LineStep::Lines, D, 0, 100}, {LineStep::Lines, D, D, 0}}},
        {"RTS from both up", LineSequence::pulse(R, D | R, 40),
         ML{{LineStep::Lines, R, 0, 40}, {LineStep::Lines, R, R, 0}}},
        {"both, DTR up and RTS down", LineSequence::pulse(D | R, D, 100),
         ML{{LineStep::Lines, D | R, R, 100}, {LineStep::Lines, D | R, D, 0}}},
        // Inputs in the reading are no outputs to touch.
        {"inputs ignored", LineSequence::pulse(D | ModemLine::Cts, D | ModemLine::Cts, 10),
         ML{{LineStep::Lines, D, 0, 10}, {LineStep::Lines, D, D, 0}}},
        // EN low (RTS on, DTR off) for 100 ms, then both released.
        {"reset board", LineSequence::resetBoard(),
         ML{{LineStep::Lines, D | R, R, 100}, {LineStep::Lines, D | R, 0, 0}}},
        {"break", LineSequence::breakFor(250),
         ML{{LineStep::Break, 0, 1, 250}, {LineStep::Break, 0, 0, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.steps, c.expected) << c.what;
}

// By the last case, the five counts are framing, parity, overrun, buffer overrun and break. Zero
// counts are left out, and all zeros give an empty string.
TEST(LineCounterText, NamesOnlyTheCountsThatAreNotZero) {
    struct Case {
        LineCounters counters;
        const char* expected;
    };
    const Case cases[] = {
        {{}, ""},
        {{3, 0, 1, 0, 0}, "Errors: 3 framing, 1 overrun"},
        {{0, 2, 0, 0, 0}, "Errors: 2 parity"},
        {{1, 1, 1, 1, 1}, "Errors: 1 framing, 1 parity, 1 overrun, 1 buffer overrun, 1 break"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LineCounterText::summary(c.counters), c.expected);
    // The tool tip does not depend on the counts and names a wrong baud rate as one cause.
    EXPECT_TRUE(LineCounterText::toolTip().contains("wrong baud rate"));
}

TEST(LineSequenceRunner, AppliesTheFirstStepAtOnceAndTheRestInTurn) {
    QList<LineStep> applied;
    // The runner hands each step to this callback, so the order of steps can be checked without a
    // port.
    LineSequenceRunner runner([&](const LineStep& s) { applied += s; });
    int finished = 0;
    QObject::connect(&runner, &LineSequenceRunner::finished, [&] { ++finished; });
    // A 60 s wait keeps the timer from firing during the test, so only advance() moves the
    // sequence on.
    const QList<LineStep> steps = LineSequence::pulse(D, D, 60000);
    ASSERT_TRUE(runner.start(steps));
    EXPECT_EQ(applied, steps.mid(0, 1)) << "the first step at once, the next after its wait";
    // A second start while one sequence runs is refused and leaves the running one as it was.
    EXPECT_FALSE(runner.start(LineSequence::breakFor(1))) << "one sequence at a time";
    // advance() applies the next step without waiting; after the last step the runner emits
    // finished and stops running.
    runner.advance();
    EXPECT_EQ(applied, steps);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(runner.isRunning());

    // finish() leaves nothing dropped: the rest is applied without waiting.
    applied.clear();
    runner.start(LineSequence::resetBoard());
    // finish() applies every remaining step at once and still emits finished, which brings the
    // count to 2.
    runner.finish();
    EXPECT_EQ(applied, LineSequence::resetBoard());
    EXPECT_EQ(finished, 2);
}

// A loop-back port that records what the window asks of its lines and counts errors a test
// sets.
struct LineLog {
    // One entry per request, in the order made, e.g. "lines DR=R" for mask D|R with only R raised.
    QStringList calls;
    // This is what counters() reports on its next call; a test changes it to simulate line errors.
    LineCounters counters;
};

class RecordingLoopback : public LoopbackDevice {
public:
    // The log is shared with the fixture, so it outlives each device the window creates and
    // destroys.
    explicit RecordingLoopback(std::shared_ptr<LineLog> log) : m_log(std::move(log)) {}
    // The request is logged and then passed on, so the loop-back still mirrors the outputs onto
    // its input lines.
    DeviceError setLines(unsigned mask, unsigned state) override {
        // Absent lines give empty arguments; mask R with state 0 becomes "lines R=".
        m_log->calls += QStringLiteral("lines %1%2=%3%4")
                            .arg(mask & D ? "D" : "", mask & R ? "R" : "", state & D ? "D" : "",
                                 state & R ? "R" : "");
        return LoopbackDevice::setLines(mask, state);
    }
    // A break is only logged; the loop-back underneath is not told.
    DeviceError setBreak(bool on) override {
        m_log->calls += on ? QStringLiteral("break on") : QStringLiteral("break off");
        return {};
    }
    DeviceError counters(LineCounters* out) override {
        *out = m_log->counters;
        return {};
    }

private:
    std::shared_ptr<LineLog> m_log;
};

class ControlLines : public AppFormFixture {
protected:
    // With recording off, the window's own device factory is used, and nothing reaches the log.
    TAppForm& connectedForm(bool recording = true) {
        TAppForm& f = createForm();
        if (recording)
            f.setDeviceFactory(
                [log = log](const QString&) { return std::make_unique<RecordingLoopback>(log); });
        f.ComboBox1->setEditText("loop://");
        f.ButtonConnect->click();
        EXPECT_TRUE(f.PortConnected);
        // What the connect itself asked is cleared, so later checks see only what the test
        // triggers.
        log->calls.clear(); // what the connect itself asked
        return f;
    }

    // These nine controls are enabled and disabled together by the checks below.
    static QList<QWidget*> controls(const LineBar& bar) {
        return {bar.LineCts,   bar.LineDsr,     bar.LineDcd,          bar.LineRi,     bar.ButtonDtr,
                bar.ButtonRts, bar.ButtonPulse, bar.ButtonResetBoard, bar.ButtonBreak};
    }
    // Indicators show their state through the "lit" dynamic property.
    static bool lit(const QLabel* indicator) { return indicator->property("lit").toBool(); }
    // This takes the runner's one QTimer child; its interval is the wait of the step just applied.
    static int runnerWait(const TAppForm& f) {
        return f.LineRunner->findChild<QTimer*>()->interval();
    }

    std::shared_ptr<LineLog> log = std::make_shared<LineLog>();
};

TEST_F(ControlLines, OnTheLoopbackPortTheIndicatorsFollowDtrAndRts) {
    // The plain loop-back echoes the lines itself, so DSR and CTS follow without any recording.
    TAppForm& f = connectedForm(false);
    LineBar& bar = *f.PanelLines;
    for (QWidget* w : controls(bar))
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // DTR comes back as DSR, RTS as CTS; the watcher tells the window.
    bar.ButtonDtr->click();
    // The watcher reports asynchronously, so this polls for up to 5 s rather than checking at
    // once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return lit(bar.LineDsr); }, 5000));
    EXPECT_FALSE(lit(bar.LineCts));
    EXPECT_TRUE(bar.ButtonDtr->isChecked());
    bar.ButtonRts->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return lit(bar.LineCts); }, 5000));
    bar.ButtonDtr->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !lit(bar.LineDsr); }, 5000));
    EXPECT_TRUE(lit(bar.LineCts));
    EXPECT_FALSE(lit(bar.LineDcd) || lit(bar.LineRi));
    unsigned lines = 0;
    f.PortHandle()->lines(&lines);
    // DTR was raised and dropped again, and RTS raised, so the outputs read back as R alone.
    EXPECT_EQ(lines & ModemLine::Outputs, R);

    // Disconnected: every control off, the indicators dark.
    f.ButtonConnect->click();
    // The second click on the connect button disconnects.
    for (QWidget* w : controls(bar))
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(lit(bar.LineCts));
}

TEST_F(ControlLines, PulseResetAndBreakSetAndRestoreInOrderForTheStoredTimes) {
    // Pulse uses 40 ms and break 300 ms from the settings; board reset keeps its fixed 100 ms.
    writeSettingsFile("[Settings]\nPulseMs=40\nBreakMs=300\n");
    TAppForm& f = connectedForm();
    LineBar& bar = *f.PanelLines;
    // Both lines are raised first, so each pulse has lines to drop and restore.
    bar.ButtonDtr->click();
    bar.ButtonRts->click();
    log->calls.clear();

    struct Case {
        QAction* choice; // Pulse's menu item; null: another button
        QAbstractButton* button;
        QStringList during, after;
        int waitMs;
    };
    // Each case pairs the requests logged during the wait with those logged after it. For the
    // board reset, "lines DR=R" holds RTS up and DTR down, then "lines DR=" releases both.
    const Case cases[] = {
        {bar.PulseDtr, bar.ButtonPulse, {"lines D="}, {"lines D=D"}, 40},
        {bar.PulseRts, bar.ButtonPulse, {"lines R="}, {"lines R=R"}, 40},
        {bar.PulseBoth, bar.ButtonPulse, {"lines DR="}, {"lines DR=DR"}, 40},
        {nullptr, bar.ButtonResetBoard, {"lines DR=R"}, {"lines DR="}, 100},
        {nullptr, bar.ButtonBreak, {"break on"}, {"break off"}, 300},
    };
    for (const Case& c : cases) {
        const std::string what = c.button->objectName().toStdString() +
                                 (c.choice ? " " + c.choice->objectName().toStdString() : "");
        // The menu action chooses which lines Pulse moves before the button is clicked.
        if (c.choice)
            c.choice->trigger();
        c.button->click();
        EXPECT_EQ(log->calls, c.during) << what;
        EXPECT_EQ(runnerWait(f), c.waitMs) << what;
        // While a sequence runs, every line control is disabled.
        EXPECT_FALSE(bar.ButtonBreak->isEnabled()) << what << ": one action at a time";
        EXPECT_FALSE(bar.ButtonDtr->isEnabled()) << what;
        // This applies the restoring step without waiting the stored time.
        f.LineRunner->advance();
        EXPECT_EQ(log->calls, c.during + c.after) << what;
        EXPECT_TRUE(bar.ButtonBreak->isEnabled()) << what;
        log->calls.clear();
        if (c.button == bar.ButtonResetBoard) { // leaves both released: raise them again
            EXPECT_FALSE(bar.ButtonDtr->isChecked() || bar.ButtonRts->isChecked());
            bar.ButtonDtr->click();
            bar.ButtonRts->click();
            log->calls.clear();
        }
    }

    // A disconnect in the middle of a BREAK ends it before the port closes.
    bar.ButtonBreak->click();
    // No advance() runs here; the disconnect itself must send "break off" right after "break on".
    f.ButtonConnect->click();
    EXPECT_EQ(log->calls, QStringList({"break on", "break off"}));
}

TEST_F(ControlLines, UnsensibleStoredTimesGiveTheDefaults) {
    // A non-number and a negative value are both rejected, giving the defaults of 100 ms for pulse
    // and 250 ms for break.
    writeSettingsFile("[Settings]\nPulseMs=abc\nBreakMs=-5\n");
    TAppForm& f = connectedForm();
    f.PanelLines->ButtonPulse->click();
    EXPECT_EQ(runnerWait(f), 100);
    // The sequence is ended here so that the next click is not refused as a second action.
    f.LineRunner->finish();
    f.PanelLines->ButtonBreak->click();
    EXPECT_EQ(runnerWait(f), 250);
    f.LineRunner->finish();
}

TEST_F(ControlLines, APseudoTerminalShowsEveryControlNotAvailableWithoutAMessage) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.isValid());
    TAppForm& f = createForm();
    f.ComboBox1->setEditText(pty.slavePath());
    f.ButtonConnect->click();
    ASSERT_TRUE(f.PortConnected);
    // The short wait lets the watcher's report of the missing lines arrive before the checks.
    QTest::qWait(50); // the watcher's report too
    for (QWidget* w : controls(*f.PanelLines)) {
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_TRUE(w->toolTip().startsWith("not available: ")) << w->toolTip().toStdString();
    }
    EXPECT_TRUE(messages.shown.isEmpty());
    // A port with lines after it starts afresh.
    f.ButtonConnect->click();
    f.ComboBox1->setEditText("loop://");
    f.ButtonConnect->click();
    for (QWidget* w : controls(*f.PanelLines))
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(f.PanelLines->ButtonBreak->toolTip().startsWith("not available"));
}

// Choosing RTSTG before the connect locks the RTS button and names Toggle in its tip. Choosing
// RTSOFF before the next connect frees it again.
TEST_F(ControlLines, RtsIsLockedWhileThePortMovesItItself) {
    TAppForm& f = createForm();
    f.RTSTG->trigger();
    f.ComboBox1->setEditText("loop://");
    f.ButtonConnect->click();
    EXPECT_FALSE(f.PanelLines->ButtonRts->isEnabled());
    EXPECT_TRUE(f.PanelLines->ButtonRts->toolTip().contains("Toggle"));
    EXPECT_TRUE(f.PanelLines->ButtonDtr->isEnabled());
    f.ButtonConnect->click();
    f.RTSOFF->trigger();
    f.ButtonConnect->click();
    EXPECT_TRUE(f.PanelLines->ButtonRts->isEnabled());
}

TEST_F(ControlLines, ErrorCountsShowBesideBytesReadOnlyWhenNotZero) {
    TAppForm& f = connectedForm();
    StatusText& errors = *f.StatusBarLineErrors;
    // tick() sends one byte through the loop-back and polls ComOku until Bytes Read grows. It then
    // refreshes the status bar, which is where the counts are read.
    const auto tick = [&] {
        DeviceError error;
        f.PortHandle()->write("x", 1, &error); // the counts are read as Bytes Read changes
        const quint64 before = f.BytesReadCount;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            f.ComOku();
            return f.BytesReadCount > before;
        }));
        f.TimerDisplayTimer();
    };
    tick();
    EXPECT_TRUE(errors.isHidden());
    // This sets 3 framing errors and 1 overrun, matching the second summary case.
    log->counters = {3, 0, 1, 0, 0};
    tick();
    EXPECT_FALSE(errors.isHidden());
    EXPECT_EQ(errors.text(), "Errors: 3 framing, 1 overrun");
    EXPECT_TRUE(errors.toolTip().contains("wrong baud rate"));

    // A new connect starts from nothing (the device counts from its open).
    f.ButtonConnect->click();
    // With zero counts on the new device, the label must be hidden right after the reconnect and
    // stay hidden after a read.
    log->counters = {};
    f.ButtonConnect->click();
    EXPECT_TRUE(errors.isHidden());
    tick();
    EXPECT_TRUE(errors.isHidden());
}

// Two windows are created in turn and share one settings file, so the second sees what the first
// stored.
TEST_F(ControlLines, ViewControlLinesHidesTheBarAndIsRemembered) {
    {
        TAppForm& f = createForm();
        f.show();
        EXPECT_TRUE(f.ControlLines1->isChecked()) << "shown by default";
        EXPECT_TRUE(f.PanelLines->isVisible());
        f.ControlLines1->trigger();
        EXPECT_FALSE(f.PanelLines->isVisible());
        EXPECT_TRUE(readSettingsFile().contains("ShowLines=OFF"));
        // Destroying the first window here means the second is built afresh from the settings.
        form.reset();
    }
    TAppForm& again = createForm();
    again.show();
    EXPECT_FALSE(again.ControlLines1->isChecked());
    EXPECT_FALSE(again.PanelLines->isVisible());
    again.ControlLines1->trigger();
    EXPECT_TRUE(again.PanelLines->isVisible());
    EXPECT_TRUE(readSettingsFile().contains("ShowLines=ON"));
}

} // namespace
