/*
 * Paints a one-line status text in which each control character, and each character PaneGlyphs
 * gives a label, is drawn as a small rounded box holding its name in a smaller font. pieces()
 * splits the text into runs of plain text and boxes with their widths, and caches the result per
 * text and font. For text set by setTextEliding(), fittedText() first shortens the marked part in
 * its middle. layout() then cuts whatever is still too wide at its end and adds an ellipsis.
 * paintEvent() draws that layout, and shownText() gives it as plain text with each box in
 * brackets.
 */
#include "app/statustext.h"

#include "receive/bytecodecs.h"
#include "receive/paneglyphs.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
// Inside each side of a box, so a box piece is the label's width plus 2 × (2 + 1) = 6, rounded up.
constexpr qreal kBoxPadding = 2;
// Outside each side of the box border, between it and its neighbours.
constexpr qreal kBoxGap = 1;
const QString kEllipsis(QChar(0x2026));

// What the box of `c` holds; empty when `c` is drawn as itself. Every control is a box, CR and
// LF included; the C1 controls and the soft hyphen, invisible in most fonts, hold their value.
QString boxLabel(QChar c) {
    // A control's name from ControlName is used first; only when it has none is PaneGlyphs asked.
    if (const QLatin1StringView name = ControlName(c.unicode()); !name.isEmpty())
        return QString(name);
    return PaneGlyphs::boxLabel(c.unicode());
}
} // namespace

StatusText::StatusText(const QString& text, int preferredWidth, QWidget* parent)
    : QFrame(parent), m_text(text), m_preferredWidth(preferredWidth) {
    setAccessibleName(text);
}

void StatusText::setText(const QString& text) {
    if (text == m_text)
        return;
    // The hint is taken before and after the change so that updateGeometry() runs only when the
    // size hint actually changes.
    const QSize hint = sizeHint();
    m_text = text;
    setAccessibleName(text);
    if (sizeHint() != hint)
        updateGeometry();
    update();
}

QFont StatusText::boxFont() const {
    QFont small = font();
    // pointSizeF() is not positive for a font set in pixels, which is then scaled by pixel size
    // instead: 10 pt gives 7.5 pt, 12 px gives 9 px, never below 4 pt or 6 px.
    if (small.pointSizeF() > 0)
        small.setPointSizeF(std::max(4.0, small.pointSizeF() * 0.75));
    else
        small.setPixelSize(std::max(6, int(small.pixelSize() * 0.75)));
    return small;
}

void StatusText::setTextEliding(const QString& text, qsizetype from, qsizetype length) {
    m_elidingText = text;
    // Keeps the part inside the text: with a 10-character text, from 8 and length 5, the length
    // becomes 2.
    m_elideFrom = std::clamp<qsizetype>(from, 0, text.size());
    m_elideLength = std::clamp<qsizetype>(length, 0, text.size() - m_elideFrom);
    setToolTip(text);
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QList<StatusText::Piece> StatusText::pieces(const QString& all) const {
    // Returns the cache only for the same text and font; an empty cached list is always
    // recomputed.
    if (all == m_piecesOf && font() == m_piecesFont && !m_pieces.isEmpty())
        return m_pieces;
    const QFontMetricsF metrics(font());
    const QFontMetricsF boxMetrics(boxFont());
    QList<Piece> pieces;
    for (qsizetype i = 0; i < all.size();) {
        const QString name = boxLabel(all[i]);
        if (!name.isEmpty()) {
            pieces.append(
                {name, true,
                 std::ceil(boxMetrics.horizontalAdvance(name) + 2 * (kBoxPadding + kBoxGap))});
            ++i;
            continue;
        }
        qsizetype end = i;
        // A run of plain text goes on until the next character that is drawn as a box.
        while (end < all.size() && boxLabel(all[end]).isEmpty())
            ++end;
        const QString run = all.mid(i, end - i);
        pieces.append({run, false, metrics.horizontalAdvance(run)});
        i = end;
    }
    m_piecesOf = all;
    m_piecesFont = font();
    m_pieces = pieces;
    return pieces;
}

qreal StatusText::widthOf(const QList<Piece>& pieces) {
    qreal total = 0;
    for (const Piece& p : pieces)
        total += p.width;
    return total;
}

QString StatusText::fittedText(qreal width) const {
    const QString all = text();
    // Eliding the part applies only while the text is still the one given to setTextEliding() and
    // its part is not empty.
    if (all != m_elidingText || m_elideLength == 0)
        return all;
    const qreal excess = widthOf(pieces(all)) - width;
    if (excess <= 0)
        return all;
    const QString part = all.mid(m_elideFrom, m_elideLength);
    const QFontMetricsF metrics(font());
    // The part keeps its width minus the excess: a part 120 px wide with 50 px too much gets 70
    // px.
    const qreal room = metrics.horizontalAdvance(part) - excess;
    // Nothing of the part fits: what is left is cut at its end as any text is.
    const QString shortened = room > metrics.horizontalAdvance(kEllipsis)
                                  ? metrics.elidedText(part, Qt::ElideMiddle, room)
                                  : kEllipsis;
    // Text before and after the part stays whole; if it is still too wide, layout() cuts it at the
    // end.
    return all.left(m_elideFrom) + shortened + all.mid(m_elideFrom + m_elideLength);
}

QList<StatusText::Piece> StatusText::layout(qreal width, bool* elided) const {
    const QFontMetricsF metrics(font());
    const QList<Piece> all = pieces(fittedText(width));
    *elided = widthOf(all) > width;
    if (!*elided)
        return all;
    // Keep what fits before the ellipsis; a run of text is cut inside, a box is all or nothing.
    const qreal room = width - metrics.horizontalAdvance(kEllipsis);
    QList<Piece> kept;
    qreal x = 0;
    for (const Piece& p : all) {
        if (x + p.width <= room) {
            kept.append(p);
            x += p.width;
            continue;
        }
        if (!p.control) {
            QString part = p.text;
            // Characters are removed from the end one at a time until the run fits.
            while (!part.isEmpty() && x + metrics.horizontalAdvance(part) > room)
                part.chop(1);
            if (!part.isEmpty())
                kept.append({part, false, metrics.horizontalAdvance(part)});
        }
        // The first piece that does not fit ends the line, even if a later, narrower piece would
        // fit.
        break;
    }
    return kept;
}

QString StatusText::shownText(int width) const {
    bool elided = false;
    QString shown;
    for (const Piece& p : layout(width, &elided))
        shown += p.control ? "[" + p.text + "]" : p.text;
    return elided ? shown + kEllipsis : shown;
}

QSize StatusText::sizeHint() const {
    const QMargins m = contentsMargins();
    const int h = fontMetrics().height() + m.top() + m.bottom();
    int w = std::max(m_preferredWidth, 1);
    // While a part can be elided, the hint asks for the whole text's width so the part is
    // shortened only when space runs short.
    if (m_elideLength > 0 && text() == m_elidingText)
        w = std::max(w, int(std::ceil(widthOf(pieces(text())))) + m.left() + m.right());
    return QSize(w, h);
}

QSize StatusText::minimumSizeHint() const {
    const QMargins m = contentsMargins();
    const int h = fontMetrics().height() + m.top() + m.bottom();
    // The minimum is six average characters, or the preferred width if that is smaller.
    return QSize(std::min(m_preferredWidth, fontMetrics().averageCharWidth() * 6), h);
}

void StatusText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    bool elided = false;
    const QList<Piece> pieces = layout(area.width(), &elided);
    const QFontMetricsF metrics(font());
    const QColor colour =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole());
    // Centres the line vertically in the contents rectangle.
    const qreal baseline = area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
    qreal x = area.left();
    painter.setPen(colour);
    for (const Piece& p : pieces) {
        if (!p.control) {
            painter.setFont(font());
            painter.drawText(QPointF(x, baseline), p.text);
        } else {
            const QFontMetricsF boxMetrics(boxFont());
            // The box is one pixel taller than the box font, but never taller than the area less
            // two pixels.
            const qreal h = std::min<qreal>(area.height() - 2, std::ceil(boxMetrics.height()) + 1);
            const QRectF box(x + kBoxGap, area.top() + (area.height() - h) / 2,
                             p.width - 2 * kBoxGap, h);
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            QColor border = colour;
            border.setAlphaF(0.6f);
            painter.setPen(QPen(border, 1));
            // Inset by half a pixel so the 1-pixel border falls on pixel centres and stays sharp
            // with antialiasing.
            painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
            painter.setPen(colour);
            painter.setFont(boxFont());
            painter.drawText(box, Qt::AlignCenter, p.text);
            painter.restore();
        }
        x += p.width;
    }
    if (elided) {
        painter.setFont(font());
        // The ellipsis goes right after the last kept piece, in the space layout() held back for
        // it.
        painter.drawText(QPointF(x, baseline), kEllipsis);
    }
}
