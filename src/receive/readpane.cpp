// The read pane: its text, layout, view, selection and painting (the find bar's search is in
// readpane_find.cpp).

#include "receive/readpane.h"

#include "receive/readpane_impl.h"

ReadPane::ReadPane(QWidget* parent) : QAbstractScrollArea(parent), d(std::make_unique<Impl>(this)) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // The pane paints its whole background itself.
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setCursor(Qt::IBeamCursor);
    // Single-shot timers with no interval run one bounded slice of layout or search per turn of
    // the event loop, so a long wrap or count never blocks the window.
    d->layoutTimer = new QTimer(this);
    d->layoutTimer->setSingleShot(true);
    d->layoutTimer->setInterval(0);
    connect(d->layoutTimer, &QTimer::timeout, this, [this] { d->layoutStep(kLayoutStepNs); });
    d->searchTimer = new QTimer(this);
    d->searchTimer->setSingleShot(true);
    d->searchTimer->setInterval(0);
    connect(d->searchTimer, &QTimer::timeout, this, [this] { d->searchStep(kSearchStepNs); });
    d->mark = new NewDataMark(this);
    d->mark->hide();
    connect(d->mark, &NewDataMark::clicked, this, &ReadPane::followEnd);
    // Scrolling by the user, unlike the pane's own scrolling, ends a match's hold at the end.
    connect(verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this] { d->matchHeldAtEnd = false; });
    // The font is measured first because wrapping and line height depend on it, and the scroll
    // range depends on the line count the wrap produces.
    d->measureFont();
    d->layout.rewrap(d->currentWrapWidth(), true);
    d->updateScrollRange();
}

ReadPane::~ReadPane() = default;

void ReadPane::appendText(QStringView text) {
    if (text.isEmpty())
        return;
    // The old size is taken before appending so the layout wraps only the new tail.
    const qsizetype from = d->text.size();
    d->text.appendText(text);
    d->appended(from);
}

void ReadPane::appendBytes(QStringView bytes, ReadView view) {
    if (bytes.isEmpty())
        return;
    const qsizetype from = d->text.size();
    d->text.appendBytes(bytes, view);
    d->appended(from);
}

const PaneText& ReadPane::text() const {
    return d->text;
}

void ReadPane::editText(const std::function<qsizetype(PaneText&)>& change) {
    const qsizetype before = d->text.size();
    // A returned position past the old size is clamped to it, so the change counts as a pure
    // append. When nothing before the old end changed and the size is the same, nothing is laid
    // out again. For example, with 100 characters, a change that returns 100 and grows the text to
    // 120 reaches changed(100, 100), which calls appended(100).
    const qsizetype from = std::min(change(d->text), before);
    if (from == before && d->text.size() == before)
        return;
    d->changed(from, before);
}

void ReadPane::setColorResolver(std::function<QColor(quint32 color, bool dark)> resolve) {
    d->resolveColor = std::move(resolve);
    viewport()->update();
}

void ReadPane::setFixedPitch(bool fixed) {
    if (d->fixedPitch == fixed)
        return;
    d->fixedPitch = fixed;
    d->measureFont();
    d->relayout(false);
}

bool ReadPane::isFixedPitch() const {
    return d->fixedPitch;
}

void ReadPane::Impl::changed(qsizetype from, qsizetype before) {
    if (from >= before)
        return appended(from);
    // The last line changed: what lay after `from` is gone or different.
    const bool follow = following();
    layout.changedFrom(from);
    // A truncate can shrink the text below the caret or anchor, so both are clamped to stay text
    // positions.
    anchor = std::min(anchor, text.size());
    position = std::min(position, text.size());
    // A current match that reaches past `from` may no longer cover the same text, so it is
    // dropped. For example, a match at 90 of length 5 against from 93 gives 95 > 93.
    if (matchStart >= 0 && matchStart + matchLength > from)
        matchStart = -1;
    if (search.isActive())
        search.changedFrom(from);
    afterChange(follow);
}

void ReadPane::Impl::appended(qsizetype from) {
    const bool follow = following();
    layout.appended(from);
    afterChange(follow);
}

void ReadPane::Impl::afterChange(bool follow) {
    // The range is updated first so that scrollToBottom reaches the new last line. When not
    // following, the mark shows only if the view is not already at the bottom.
    updateScrollRange();
    if (follow) {
        anchor = position = text.size();
        scrollToBottom();
    } else if (!atBottom()) {
        setMark(true);
    }
    if (search.isActive()) {
        // The clock restarts only when no search was running, so the progress delay counts from
        // the start of a busy run and not from each append.
        if (!search.isBusy())
            searchClock.start();
        search.appended();
        if (search.isBusy() && !searchTimer->isActive())
            searchTimer->start();
        updateCountLabel();
    }
    q->viewport()->update();
}

void ReadPane::clear() {
    d->text.clear();
    // The background wrap is stopped before the layout is emptied, so no step is left over for a
    // text that no longer exists.
    d->layoutTimer->stop();
    d->layout.clear();
    d->anchor = d->position = 0;
    d->dragging = false;
    d->topText = 0;
    d->updateScrollRange();
    // The range has just shrunk, so the bar is set to its top explicitly.
    d->bar()->setValue(0);
    d->setMark(false);
    d->matchStart = -1;
    d->search.cleared();
    d->searchTimer->stop();
    d->updateCountLabel();
    viewport()->update();
    emit cleared();
}

bool ReadPane::isFollowing() const {
    return d->following();
}

bool ReadPane::isNewDataMarkShown() const {
    return d->markShown;
}

void ReadPane::followEnd() {
    d->anchor = d->position = d->text.size();
    d->dragging = false;
    d->scrollToBottom();
    d->setMark(false);
    viewport()->update();
}

// This builds the whole text at once, unlike the search, which reads it a window at a time.
QString ReadPane::toPlainText() const {
    return d->text.mid(0, d->text.size());
}

QString ReadPane::textBetween(qsizetype from, qsizetype to) const {
    return d->text.mid(from, to);
}

qsizetype ReadPane::length() const {
    return d->text.size();
}

qsizetype ReadPane::cursorPosition() const {
    return d->position;
}

void ReadPane::setSelection(qsizetype anchor, qsizetype position) {
    // Both ends are clamped independently; the anchor may lie after the position, and the
    // selection is then taken from the smaller to the larger.
    d->anchor = std::clamp<qsizetype>(anchor, 0, d->text.size());
    d->position = std::clamp<qsizetype>(position, 0, d->text.size());
    viewport()->update();
}

void ReadPane::selectAll() {
    setSelection(0, d->text.size());
}

bool ReadPane::hasSelection() const {
    return d->anchor != d->position;
}

QString ReadPane::selectedText() const {
    return d->text.mid(d->selectionStart(), d->selectionEnd());
}

void ReadPane::copy() {
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

void ReadPane::setTextColor(const QColor& color) {
    d->textColor = color;
    viewport()->update();
}

QColor ReadPane::textColor() const {
    return d->textColor;
}

void ReadPane::setBackgroundColor(const QColor& color) {
    d->background = color;
    d->mark->setBackground(color);
    viewport()->update();
}

QColor ReadPane::backgroundColor() const {
    return d->background;
}

int ReadPane::visualLineCount() const {
    return d->layout.lineCount();
}

std::pair<qsizetype, qsizetype> ReadPane::visualLine(int index) const {
    const Impl::LineRef ref = d->layout.lineRef(index);
    return {d->layout.lineStart(ref), d->layout.lineEnd(ref)};
}

bool ReadPane::isLayoutPending() const {
    return d->layout.isPending();
}

void ReadPane::finishLayout() {
    d->layoutStep(0);
}

qsizetype ReadPane::memoryUsed() const {
    return d->text.memoryUsed() + d->layout.memoryUsed();
}

QString ReadPane::displayText(int index) const {
    const auto [start, end] = visualLine(index);
    QString shown = d->text.mid(start, end);
    // Only boxed C0 controls and DEL get a control picture: ESC (0x1B) becomes U+241B. TAB is not
    // boxed and keeps its character, and the C1 boxes keep theirs.
    for (QChar& c : shown) {
        if (c.unicode() < 0x20 && PaneGlyphs::isBox(c.unicode()))
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7F)
            c = QChar(0x2421);
    }
    return shown;
}

qreal ReadPane::symbolWidth(QChar c) const {
    // A boxed character takes the glyphs' advance for its box; any other character reports 0, as
    // documented in the header.
    return PaneGlyphs::isBox(c.unicode()) ? d->glyphs.advance(c.unicode(), 0) : 0;
}

QString ReadPane::symbolLabel(QChar c) const {
    return PaneGlyphs::boxLabel(c.unicode());
}

qreal ReadPane::wrapWidth() const {
    return d->layout.wrapWidth();
}

int ReadPane::firstVisibleLine() const {
    return d->bar()->value();
}

bool ReadPane::isScrolledToBottom() const {
    return d->atBottom();
}

bool ReadPane::event(QEvent* event) {
    // Copy and Select All belong to the pane while it has focus, even when a window action
    // uses the same keys.
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key == QKeySequence::Copy || key == QKeySequence::SelectAll ||
            key == QKeySequence::Find || (key->key() == Qt::Key_Escape && isFindBarVisible())) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void ReadPane::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QRect area = event->rect();
    painter.fillRect(area, d->background);
    painter.setFont(d->glyphs.font());
    const int first = d->bar()->value();
    // Rows are counted from the exposed rectangle's top and bottom below the margin. With a line
    // height of 16 and area.top() - kMarginTop = 40, the first row painted is 2. The bottom row
    // may lie past the last line, which the loop's bound stops at.
    const int fromRow = std::max(0, (area.top() - kMarginTop) / d->glyphs.lineHeight());
    const int toRow = (area.bottom() - kMarginTop) / d->glyphs.lineHeight();
    // Laying out a block in view can only change the count of lines after the first in view,
    // so the rows are looked up one at a time.
    d->visibleMatches.clear();
    const int last = std::min(d->layout.lineCount() - 1, first + toRow);
    // The matches are gathered once, from the first painted line's start to the last's end, so
    // paintLine can mark them without searching each line.
    if (d->search.isActive() && first + fromRow <= last)
        d->visibleMatches =
            d->search.matchesIn(d->layout.lineStart(d->layout.lineRef(first + fromRow)),
                                d->layout.lineEnd(d->layout.lineRef(last)));
    for (int row = fromRow; row <= toRow && first + row < d->layout.lineCount(); ++row)
        d->paintLine(painter, d->layout.lineRef(first + row),
                     kMarginTop + row * d->glyphs.lineHeight());
    // Painting lays out lines in view, which can change the line count. A stale scroll range is
    // then fixed on a queued call to restoreView rather than inside the paint event.
    if (d->bar()->maximum() != std::max(0, d->layout.lineCount() - d->visibleRows()))
        QTimer::singleShot(0, this, [this] { d->restoreView(); });
}

void ReadPane::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    d->placeBars();
    // A new wrap width means a full relayout, which handles the view itself, so nothing else is
    // done here.
    if (d->currentWrapWidth() != d->layout.wrapWidth()) {
        d->relayout(true);
        return;
    }
    // Whether the view was at the bottom is read before the range changes, since the change alters
    // what counts as the bottom.
    const bool bottom = d->atBottom();
    d->updateScrollRange();
    if (bottom)
        d->scrollToBottom();
    // A taller view may now reach the end, so the mark is dropped.
    if (d->atBottom())
        d->setMark(false);
}

void ReadPane::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        d->measureFont();
        d->relayout(false);
    } else if (event->type() == QEvent::PaletteChange) {
        viewport()->update();
    }
}

void ReadPane::keyPressEvent(QKeyEvent* event) {
    QScrollBar* bar = d->bar();
    // Standard sequences are matched before bare keys. End is handled with Ctrl+End, so either one
    // follows the end again.
    if (event == QKeySequence::Copy)
        copy();
    else if (event == QKeySequence::Find)
        showFindBar();
    else if (event == QKeySequence::FindNext || event == QKeySequence::FindPrevious)
        d->step(event == QKeySequence::FindNext);
    else if (event->key() == Qt::Key_Escape && isFindBarVisible())
        d->closeFindBar();
    else if (event == QKeySequence::SelectAll)
        selectAll();
    else if (event == QKeySequence::MoveToStartOfDocument)
        bar->setValue(0);
    else if (event == QKeySequence::MoveToEndOfDocument || event->key() == Qt::Key_End)
        followEnd();
    else if (event->key() == Qt::Key_PageUp)
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    else if (event->key() == Qt::Key_PageDown)
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    else if (event->key() == Qt::Key_Up)
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (event->key() == Qt::Key_Down)
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    else
        event->ignore(); // read-only: typing and editing keys go on to the parent
}

void ReadPane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const qsizetype pos = d->positionAt(event->position().toPoint());
    // With Shift the old anchor stays, so the click extends the selection rather than starting a
    // new one.
    if (!(event->modifiers() & Qt::ShiftModifier))
        d->anchor = pos;
    d->position = pos;
    d->dragging = true;
    viewport()->update();
}

void ReadPane::mouseMoveEvent(QMouseEvent* event) {
    // Only a drag that began with a left press in the pane moves the selection.
    if (!d->dragging || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    // Dragging past an edge scrolls a line per move so the selection can reach beyond the view.
    if (point.y() < 0)
        d->bar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    else if (point.y() >= viewport()->height())
        d->bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    d->position = d->positionAt(point);
    viewport()->update();
}

void ReadPane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    d->dragging = false;
    // The X11 primary selection, for pasting with the middle button elsewhere.
    QClipboard* clipboard = QGuiApplication::clipboard();
    // This is set only on release and only when the platform has a selection clipboard, so a drag
    // sets it once rather than on every move.
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void ReadPane::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    d->selectWordAt(d->positionAt(event->position().toPoint(), false));
    d->dragging = false;
    viewport()->update();
}

void ReadPane::scrollContentsBy(int, int) {
    // The offsets are ignored: painting works from the bar's value, so the whole viewport is
    // repainted. The mark goes once the scroll reaches the end.
    d->noteScroll();
    if (d->atBottom())
        d->setMark(false);
    viewport()->update();
}
