#include "app/linesequencerunner.h"

#include <QTimer>

LineSequenceRunner::LineSequenceRunner(Apply apply, QObject* parent)
    : QObject(parent), m_apply(std::move(apply)), m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    // A pulse is a hardware timing: a coarse timer may end it up to 5 % early.
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &LineSequenceRunner::applyNext);
}

bool LineSequenceRunner::start(QList<LineStep> steps) {
    if (isRunning() || steps.isEmpty())
        return false;
    m_steps = std::move(steps);
    applyNext();
    return true;
}

void LineSequenceRunner::advance() {
    if (!isRunning())
        return;
    m_timer->stop();
    applyNext();
}

void LineSequenceRunner::finish() {
    while (isRunning())
        applyNext();
    m_timer->stop();
}

void LineSequenceRunner::applyNext() {
    if (m_steps.isEmpty())
        return;
    // The step is taken off before it is applied: the callback may finish() the sequence.
    const LineStep step = m_steps.takeFirst();
    m_apply(step);
    if (m_steps.isEmpty()) {
        emit finished();
        return;
    }
    m_timer->start(step.waitMs);
}
