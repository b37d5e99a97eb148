/*
 * Passes a terminal screen's writes on to one PaneText between attach() and detach().
 * m_changedFrom starts at the size seen at attach and drops to the lowest position an overwrite or
 * truncate touches, so detach() tells the caller where to lay out again. m_lineFrom marks where
 * the line under way began, prefix included, so lineEnded() can hand on the whole line.
 */
#include "receive/panetexttarget.h"

#include "receive/panetext.h"

#include <algorithm>

void PaneTextTarget::attach(PaneText& text) {
    m_text = &text;
    m_changedFrom = text.size();
    // The text may now be shorter than the remembered line start, so the start is clamped to stay
    // a valid position.
    m_lineFrom = std::min(m_lineFrom, text.size());
}

qsizetype PaneTextTarget::detach() {
    m_text = nullptr;
    return m_changedFrom;
}

qsizetype PaneTextTarget::size() const {
    return m_text ? m_text->size() : 0;
}

void PaneTextTarget::append(QStringView text, qsizetype raw, TextAttr attr) {
    m_text->appendFrom(text, raw, attr);
}

void PaneTextTarget::overwrite(qsizetype pos, QStringView text, qsizetype raw, TextAttr attr) {
    m_changedFrom = std::min(m_changedFrom, pos);
    m_text->overwrite(pos, text, raw, attr);
}

void PaneTextTarget::truncate(qsizetype pos) {
    if (pos >= m_text->size())
        return;
    m_changedFrom = std::min(m_changedFrom, pos);
    m_text->truncate(pos);
}

void PaneTextTarget::lineStarting() {
    m_lineFrom = m_text->size();
    if (linePrefix) {
        const QString prefix = linePrefix();
        if (!prefix.isEmpty())
            m_text->appendText(prefix);
    }
}

void PaneTextTarget::lineEnded() {
    if (lineDone)
        lineDone(m_text->mid(m_lineFrom, m_text->size()));
    m_lineFrom = m_text->size();
}
