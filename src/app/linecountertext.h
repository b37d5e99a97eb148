#pragma once

// LineCounterText: the status bar's words for the line's error counters. summary() is empty
// while nothing was counted, so the status bar shows the counters only once they matter.

#include "port/controllines.h"

#include <QString>

class LineCounterText {
public:
    // "Errors: 3 framing, 1 overrun": only the non-zero counts, in a fixed order; empty when
    // all are zero.
    static QString summary(const LineCounters& counters);
    // What each count means, and the usual cause of framing errors.
    static QString toolTip();
};
