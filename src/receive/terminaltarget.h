#pragma once

// TerminalTarget: what a terminal screen writes the text it shows into (the read pane's text,
// or a plain string in tests). Positions are in UTF-16 units of that text. The screen only ever
// changes the text's last line: it appends, overwrites characters of the last line, and cuts
// the text back to a position in the last line.

#include "receive/textattr.h"

#include <QStringView>

class TerminalTarget {
public:
    virtual ~TerminalTarget() = default;

    // The length of the text.
    virtual qsizetype size() const = 0;
    // Appends `text` drawn with `attr`. `raw` is the offset in the record of received bytes of
    // the byte that `text[0]` is, when `text` is a copy of bytes received one after another, one
    // character per byte; -1 otherwise.
    virtual void append(QStringView text, qsizetype raw, TextAttr attr) = 0;
    // Replaces the characters [pos, pos + text.size()), which all exist, with `text`; `raw` as
    // for append().
    virtual void overwrite(qsizetype pos, QStringView text, qsizetype raw, TextAttr attr) = 0;
    // Drops everything from `pos` on.
    virtual void truncate(qsizetype pos) = 0;
    // The first thing of a new line is about to be appended (at the start of the text or after
    // a line break): the target may append a prefix of its own first, such as a time stamp.
    // Whatever it appends belongs to no line the screen edits.
    virtual void lineStarting() {}
    // A line break was just appended: the line before it is final.
    virtual void lineEnded() {}
};
