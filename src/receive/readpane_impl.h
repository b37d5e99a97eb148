#pragma once

// ReadPane::Impl: the read pane's state and the work behind it, shared by the files that
// define ReadPane (readpane.cpp: text, layout, view and painting; readpane_find.cpp: the find
// bar's search). Private to the pane.

#include "receive/findbar.h"
#include "receive/newdatamark.h"
#include "receive/paneglyphs.h"
#include "receive/panelayout.h"
#include "receive/panesearch.h"
#include "receive/panetext.h"
#include "receive/readpane.h"

#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

#include <functional>

#include <algorithm>
#include <cmath>
#include <vector>

namespace readpane_detail {

inline constexpr char16_t kTab = u'\t';
inline constexpr char16_t kSpace = u' ';
// Room between the text and the viewport's edges.
inline constexpr int kMarginX = 4;
inline constexpr int kMarginTop = 2;
// How long one step of the background layout may take, and one of the find bar's search: less,
// since it shares the window with the display of data arriving at full speed.
inline constexpr qint64 kLayoutStepNs = 8'000'000;
inline constexpr qint64 kSearchStepNs = 5'000'000;

inline bool isWordChar(char16_t c) {
    return c != kSpace && c != kTab && !PaneGlyphs::isLineBreak(c);
}

} // namespace readpane_detail

using namespace readpane_detail;

struct ReadPane::Impl {
    explicit Impl(ReadPane* owner)
        : q(owner), glyphs(owner->font(), nullptr), layout(text, glyphs) {}

    using LineRef = PaneLayout::LineRef;

    ReadPane* q;
    PaneText text;
    PaneGlyphs glyphs;
    PaneLayout layout;
    QTimer* layoutTimer = nullptr;
    qsizetype anchor = 0;
    qsizetype position = 0;
    bool dragging = false;
    // The text position at the top of the view when it was last scrolled.
    qsizetype topText = 0;
    bool relayingOut = false;
    QColor textColor = Qt::black;
    QColor background = Qt::white;
    bool markShown = false;
    bool fixedPitch = false;
    // Terminal colours: the colour of an attribute's colour on a light or dark pane.
    std::function<QColor(quint32, bool)> resolveColor;
    NewDataMark* mark = nullptr;

    // Find: the bar's search while it is open and has text, and the match it selected last
    // with its number (0 until counting has passed it).
    FindBar* findBar = nullptr;
    PaneSearch search{text};
    qsizetype matchStart = -1;
    qsizetype matchLength = 0;
    qsizetype matchIndex = 0;
    // The search goes on a step at a time while the window stays free; past a short while its
    // progress shows, with a Stop button.
    QTimer* searchTimer = nullptr;
    QElapsedTimer searchClock;
    int searchProgressDelayMs = 200;
    // The selection when the running seek began: a user who selects something else meanwhile
    // keeps it.
    qsizetype seekAnchor = 0;
    qsizetype seekPosition = 0;
    // Whether the current match was selected with the view at the end, and the user has not
    // scrolled since.
    bool matchHeldAtEnd = false;
    // The matches in view while painting.
    std::vector<std::pair<qsizetype, qsizetype>> visibleMatches;

    QScrollBar* bar() const { return q->verticalScrollBar(); }
    qsizetype selectionStart() const { return std::min(anchor, position); }
    qsizetype selectionEnd() const { return std::max(anchor, position); }

    // ---- Keeping the view through layout changes

    // Runs `change`, which may change how many lines there are, keeping the bottom in view
    // when it was, else the text the user last scrolled to the top: remembering that position
    // rather than the line start of the moment keeps a series of resizes from creeping up the
    // text.
    template <class Change> void keepingView(Change change) {
        const bool bottom = atBottom();
        relayingOut = true;
        change();
        updateScrollRange();
        if (bottom)
            scrollToBottom();
        else
            bar()->setValue(layout.lineOf(topText));
        relayingOut = false;
        q->viewport()->update();
    }

    // After line counts changed above the view.
    void restoreView() {
        keepingView([] {});
    }

    // Lays out blocks whose count is an estimate for one step's time, keeping what is at the
    // top of the view (or the end, when it was in view) where it is.
    void layoutStep(qint64 budgetNs) {
        if (layout.layoutStep(budgetNs))
            restoreView();
        if (layoutTimer && layout.isPending())
            layoutTimer->start();
    }

    // Wraps everything again (new width or font).
    void relayout(bool sameFont) {
        keepingView([&] { layout.rewrap(currentWrapWidth(), sameFont); });
        if (layout.isPending())
            layoutTimer->start();
    }

    // ---- Measuring and scrolling

    void measureFont() {
        QFont font = q->font();
        if (fixedPitch) {
            // The desktop's fixed-pitch face at the pane's size and weight.
            QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            if (font.pointSizeF() > 0)
                fixed.setPointSizeF(font.pointSizeF());
            else
                fixed.setPixelSize(font.pixelSize());
            fixed.setWeight(font.weight());
            fixed.setItalic(font.italic());
            font = fixed;
        }
        glyphs = PaneGlyphs(font, q->viewport());
    }

    qreal currentWrapWidth() const {
        return std::max<qreal>(1, q->viewport()->width() - 2 * kMarginX);
    }

    int visibleRows() const {
        return std::max(1, (q->viewport()->height() - kMarginTop) / glyphs.lineHeight());
    }

    bool atBottom() const { return bar()->value() >= bar()->maximum(); }

    void updateScrollRange() {
        const int rows = visibleRows();
        bar()->setRange(0, std::max(0, layout.lineCount() - rows));
        bar()->setPageStep(rows);
        bar()->setSingleStep(1);
    }

    void scrollToBottom() { bar()->setValue(bar()->maximum()); }

    bool following() const { return atBottom() && anchor == position && !dragging; }

    // The mark takes a strip under the text rather than covering its last line; the view
    // moves down by the rows the strip takes, so the line that was last in view stays in view.
    void setMark(bool shown) {
        if (markShown == shown)
            return;
        markShown = shown;
        const int rows = visibleRows();
        updateMargins();
        mark->setVisible(shown);
        if (shown)
            bar()->setValue(bar()->value() + rows - visibleRows());
        q->viewport()->update();
        emit q->newDataMarkChanged(shown);
    }

    // Room for the find bar above the text and the mark below it, while they show.
    void updateMargins() {
        const bool find = findBar && !findBar->isHidden();
        q->setViewportMargins(0, find ? findBar->sizeHint().height() : 0, 0,
                              markShown ? mark->sizeHint().height() : 0);
        placeBars();
    }

    void placeBars() {
        const QRect view = q->viewport()->geometry();
        if (findBar && !findBar->isHidden()) {
            const int h = findBar->sizeHint().height();
            findBar->setGeometry(view.left(), view.top() - h, view.width(), h);
        }
        if (markShown)
            mark->setGeometry(view.left(), view.bottom() + 1, view.width(),
                              mark->sizeHint().height());
    }

    void noteScroll() {
        if (!relayingOut)
            topText = layout.lineStart(layout.lineRef(bar()->value()));
    }

    // The text position under a viewport point: the nearest character boundary, or with
    // `nearest` false the character whose box holds the point.
    qsizetype positionAt(QPoint point, bool nearest = true) {
        const int row = int(std::floor(qreal(point.y() - kMarginTop) / glyphs.lineHeight()));
        const int line = bar()->value() + row;
        if (line < 0)
            return 0;
        if (line >= layout.lineCount())
            return text.size();
        const LineRef ref = layout.lineRef(line);
        const qsizetype base = layout.blockStart(ref.block);
        const qsizetype end = layout.lineEnd(ref) - base;
        const QString& chars = ref.layout->text;
        qreal x = 0;
        const qreal target = point.x() - kMarginX;
        for (qsizetype i = ref.layout->starts[size_t(ref.index)]; i < end; ++i) {
            const qreal w = glyphs.advance(chars[i].unicode(), x);
            if (target < x + (nearest ? w / 2 : w))
                return base + i;
            x += w;
        }
        return base + end;
    }

    // A word is looked for within its block, so a double click never walks a huge text.
    void selectWordAt(qsizetype pos) {
        anchor = position = pos;
        if (pos >= text.size())
            return;
        const PaneLayout::BlockLayout& block = layout.blockAt(pos);
        const qsizetype base = layout.blockStart(block.block);
        const QString& chars = block.text;
        const qsizetype local = pos - base;
        if (!isWordChar(chars[local].unicode()))
            return;
        qsizetype from = local;
        while (from > 0 && isWordChar(chars[from - 1].unicode()))
            --from;
        qsizetype to = local;
        while (to < chars.size() && isWordChar(chars[to].unicode()))
            ++to;
        anchor = base + from;
        position = base + to;
    }

    bool currentMatchSelected() const;
    bool searchSlow() const;
    // Says what is known: the final count, or while it runs how far it has got.
    void updateCountLabel();
    void scrollIntoView(qsizetype pos);
    // Selects the match at `p` (none when -1) as the current one, numbered `index` (0: not yet
    // known).
    void selectMatch(qsizetype p, qsizetype index);
    // Where a search goes from when nothing is selected: the caret while it is in view, else
    // the top of the view.
    qsizetype searchOrigin(qsizetype edge);
    // The text or the case setting of the bar changed: counts again, in steps, and selects the
    // first match from where the current one (or the selection) starts, so typing on extends it.
    void restartSearch();
    void seek(qsizetype from, bool forward);
    // A step of the search: selects what the seek found (unless the user selected something
    // else meanwhile), numbers the current match once the count has passed it, and goes on
    // later while work is left.
    void searchStep(qint64 budgetNs);
    // Enter or Shift+Enter. A seek already going the same way is left to land.
    void step(bool forward);
    // The Stop button: the count stays where it got to.
    void stopSearch();
    // The current match stays selected for copying, unless it was found at the end and the
    // view has stayed there since: then only that selection holds the pane still, and closing
    // the search follows what arrives again.
    void closeFindBar();

    void paintLine(QPainter& painter, const LineRef& ref, int top) const {
        const qsizetype base = layout.blockStart(ref.block);
        const qsizetype start = layout.lineStart(ref);
        const qsizetype end = layout.lineEnd(ref);
        const QString& chars = ref.layout->text;
        const qsizetype selFrom = selectionStart();
        const qsizetype selTo = selectionEnd();
        const QPalette& palette = q->palette();
        const qreal baseline = top + glyphs.ascent();
        // Matches are marked in a fixed light amber with dark text, unlike the selection and
        // legible whatever colours the pane has been given.
        enum Style { Plain, Match, Selected };
        const QColor matchBackground(255, 214, 90);
        const QColor matchText(Qt::black);
        auto match = std::lower_bound(visibleMatches.begin(), visibleMatches.end(), start,
                                      [](const std::pair<qsizetype, qsizetype>& m, qsizetype pos) {
                                          return m.second <= pos;
                                      });
        const auto styleOf = [&](qsizetype i) {
            if (i >= selFrom && i < selTo)
                return Selected;
            while (match != visibleMatches.end() && match->second <= i)
                ++match;
            return match != visibleMatches.end() && match->first <= i ? Match : Plain;
        };
        const auto penFor = [&](Style style) {
            return style == Selected ? palette.color(QPalette::HighlightedText)
                   : style == Match  ? matchText
                                     : textColor;
        };

        // Terminal colours: the attribute of the characters from `attrFrom` to `attrEnd`.
        const bool colored = resolveColor && text.hasAttributes();
        TextAttr attr;
        qsizetype attrEnd = colored ? start : end;
        const bool dark = background.lightness() < 128;
        const auto colorOf = [&](quint32 c, const QColor& fallback) {
            return c == TextAttr::kDefaultColor ? fallback : resolveColor(c, dark);
        };
        const auto attrColors = [&](QColor& fg, QColor& bg) {
            fg = colorOf(attr.fg, textColor);
            bg = colorOf(attr.bg, background);
            if (attr.flags & TextAttr::Inverse)
                std::swap(fg, bg);
            if (attr.flags & TextAttr::Dim)
                fg = QColor::fromRgbF(fg.redF() * 0.6f + bg.redF() * 0.4f,
                                      fg.greenF() * 0.6f + bg.greenF() * 0.4f,
                                      fg.blueF() * 0.6f + bg.blueF() * 0.4f);
        };
        const QFont plainFont = painter.font();

        // Draws the text in runs that end at a TAB, a symbol, a selection edge or a change of
        // attribute, each at the position the layout measured, so the picture matches wrapping
        // and hit-testing.
        QString run;
        run.reserve(end - start);
        qreal x = kMarginX;
        qreal runX = x;
        Style runStyle = Plain;
        const auto flush = [&] {
            QColor pen = penFor(runStyle);
            if (runStyle == Selected) {
                painter.fillRect(QRectF(runX, top, x - runX, glyphs.lineHeight()),
                                 palette.brush(QPalette::Highlight));
            } else if (runStyle == Match) {
                painter.fillRect(QRectF(runX, top, x - runX, glyphs.lineHeight()), matchBackground);
            } else if (!attr.isDefault()) {
                QColor fg, bg;
                attrColors(fg, bg);
                if (bg != background)
                    painter.fillRect(QRectF(runX, top, x - runX, glyphs.lineHeight()), bg);
                pen = fg;
            }
            if (!run.isEmpty()) {
                const bool styled =
                    attr.flags & (TextAttr::Bold | TextAttr::Italic | TextAttr::Underline);
                if (styled) {
                    QFont font = plainFont;
                    font.setBold(attr.flags & TextAttr::Bold);
                    font.setItalic(attr.flags & TextAttr::Italic);
                    font.setUnderline(attr.flags & TextAttr::Underline);
                    painter.setFont(font);
                }
                painter.setPen(pen);
                painter.drawText(QPointF(runX, baseline), run);
                if (styled)
                    painter.setFont(plainFont);
                run.clear();
            }
            runX = x;
        };
        for (qsizetype i = start; i < end; ++i) {
            const char16_t c = chars[i - base].unicode();
            const Style style = styleOf(i);
            const bool symbol = PaneGlyphs::isBox(c);
            if (i >= attrEnd) {
                flush();
                attr = text.attrAt(i);
                attrEnd = text.attrRunEnd(i, end);
            }
            if (style != runStyle || c == kTab || symbol) {
                flush();
                runStyle = style;
            }
            x += glyphs.advance(c, x - kMarginX);
            if (symbol) {
                const QRectF cell(runX, top, x - runX, glyphs.lineHeight());
                QColor pen = penFor(style);
                if (style == Plain && !attr.isDefault()) {
                    QColor bg;
                    attrColors(pen, bg);
                    if (bg != background)
                        painter.fillRect(cell, bg);
                }
                flush();
                glyphs.paintBox(painter, cell, c, pen);
            } else if (c == kTab) {
                flush();
            } else {
                run.append(QChar(c));
            }
        }
        flush();
        // A selected line break shows as a selected space after the line.
        const bool hasBreak =
            end - base < chars.size() && PaneGlyphs::isLineBreak(chars[end - base].unicode());
        if (hasBreak && selFrom <= end && selTo > end)
            painter.fillRect(QRectF(x, top, glyphs.spaceWidth(), glyphs.lineHeight()),
                             palette.brush(QPalette::Highlight));
    }

    void appended(qsizetype from);
    // The text changed from `from` on; it was `before` long.
    void changed(qsizetype from, qsizetype before);
    // After the text changed: follows or holds, and counts on.
    void afterChange(bool follow);
};
