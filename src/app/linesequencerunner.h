#pragma once

// LineSequenceRunner: runs a LineSequence on the window's thread, one step at a time, waiting
// between steps on a single-shot timer so the window never blocks. Each step goes to the
// `apply` callback. At most one sequence runs; finish() runs what is left at once (before the
// port closes, so no line is left dropped and no BREAK held).

#include "app/linesequence.h"

#include <QObject>

#include <functional>

class QTimer;

class LineSequenceRunner : public QObject {
    Q_OBJECT
public:
    using Apply = std::function<void(const LineStep&)>;

    LineSequenceRunner(Apply apply, QObject* parent = nullptr);

    // Starts `steps` with the first applied at once; false (nothing done) while one runs.
    bool start(QList<LineStep> steps);
    bool isRunning() const { return !m_steps.isEmpty(); }
    // Ends the current wait early and applies the next step (tests step through with it).
    void advance();
    // Applies every step left without waiting.
    void finish();

signals:
    // A sequence has applied its last step.
    void finished();

private:
    Apply m_apply;
    QTimer* m_timer;
    QList<LineStep> m_steps; // the steps not applied yet
    void applyNext();
};
