#pragma once

// PaneTextTarget: lets a terminal screen write into the read pane's text. It is attached to the
// text for one edit and says afterwards where the text first changed, so the pane lays out only
// from there. A line may get a prefix of its own (a time stamp) when it starts, and each line
// that ends is handed on whole (prefix, text as shown, break), for the incoming log.

#include "receive/terminaltarget.h"

#include <QString>

#include <functional>

class PaneText;

class PaneTextTarget : public TerminalTarget {
public:
    // What a new line starts with (empty: nothing).
    std::function<QString()> linePrefix;
    // A line ended; `line` is what it shows, with its prefix and its break.
    std::function<void(const QString& line)> lineDone;

    // Writes go to `text` until detach(), which returns the first position changed (the old
    // size when only appended).
    void attach(PaneText& text);
    qsizetype detach();
    // The pane was cleared: no line is under way.
    void reset() { m_lineFrom = 0; }

    qsizetype size() const override;
    void append(QStringView text, qsizetype raw, TextAttr attr) override;
    void overwrite(qsizetype pos, QStringView text, qsizetype raw, TextAttr attr) override;
    void truncate(qsizetype pos) override;
    void lineStarting() override;
    void lineEnded() override;

private:
    PaneText* m_text = nullptr;
    qsizetype m_changedFrom = 0;
    // Where the line under way starts, with its prefix.
    qsizetype m_lineFrom = 0;
};
