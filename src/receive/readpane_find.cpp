// The read pane's find bar: searching as the user types, stepping through the matches and
// counting them a step at a time while the window stays free.

#include "receive/readpane.h"

#include "receive/readpane_impl.h"

bool ReadPane::Impl::currentMatchSelected() const {
    return matchStart >= 0 && anchor == matchStart && position == matchStart + matchLength;
}

bool ReadPane::Impl::searchSlow() const {
    return search.isBusy() && searchClock.isValid() &&
           searchClock.elapsed() >= searchProgressDelayMs;
}

// Says what is known: the final count, or while it runs how far it has got.
void ReadPane::Impl::updateCountLabel() {
    if (!findBar)
        return;
    QString shown;
    const qsizetype count = search.count();
    const bool numbered = currentMatchSelected() && matchIndex > 0;
    const bool slow = searchSlow();
    if (!search.isActive()) {
    } else if (search.isSeeking()) {
        shown = QStringLiteral("Searching...");
    } else if (search.isCounted()) {
        if (count == 0)
            shown = QStringLiteral("No matches");
        else if (numbered)
            shown = QStringLiteral("%1 of %2").arg(matchIndex).arg(count);
        else
            shown =
                count == 1 ? QStringLiteral("1 match") : QStringLiteral("%1 matches").arg(count);
    } else if (search.isCancelled()) {
        if (numbered)
            shown = QStringLiteral("%1 of at least %2").arg(matchIndex).arg(count);
        else
            shown = count == 0 ? QStringLiteral("Search stopped")
                               : QStringLiteral("At least %1 matches").arg(count);
    } else {
        shown = numbered ? QStringLiteral("%1 of %2 so far").arg(matchIndex).arg(count)
                         : QStringLiteral("Counting: %1 so far").arg(count);
        if (slow)
            shown += QStringLiteral(" (%1%)").arg(int(search.countedShare() * 100));
    }
    findBar->count->setText(shown);
    findBar->stop->setVisible(slow);
}

void ReadPane::Impl::scrollIntoView(qsizetype pos) {
    const int line = layout.lineOf(pos);
    const int first = bar()->value();
    const int rows = visibleRows();
    if (line < first || line >= first + rows)
        bar()->setValue(line - rows / 3);
}

// Selects the match at `p` (none when -1) as the current one, numbered `index` (0: not yet
// known).
void ReadPane::Impl::selectMatch(qsizetype p, qsizetype index) {
    matchStart = p;
    if (p >= 0) {
        matchLength = search.needleSize();
        matchIndex = index;
        anchor = p;
        position = p + matchLength;
        dragging = false;
        scrollIntoView(p);
        matchHeldAtEnd = atBottom();
    }
    updateCountLabel();
    q->viewport()->update();
}

// Where a search goes from when nothing is selected: the caret while it is in view, else
// the top of the view.
qsizetype ReadPane::Impl::searchOrigin(qsizetype edge) {
    if (anchor != position)
        return edge;
    const int line = layout.lineOf(position);
    const int first = bar()->value();
    if (line >= first && line < first + visibleRows())
        return position;
    return layout.lineStart(layout.lineRef(first));
}

// The text or the case setting of the bar changed: counts again, in steps, and selects the
// first match from where the current one (or the selection) starts, so typing on extends it.
void ReadPane::Impl::restartSearch() {
    const qsizetype from = currentMatchSelected() ? matchStart : searchOrigin(selectionStart());
    matchStart = -1;
    search.start(findBar->text->text(),
                 findBar->matchCase->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive);
    searchClock.start();
    if (!search.isActive()) {
        searchTimer->stop();
        updateCountLabel();
        q->viewport()->update();
        return;
    }
    seek(from, true);
}

void ReadPane::Impl::seek(qsizetype from, bool forward) {
    if (!search.isBusy())
        searchClock.start();
    seekAnchor = anchor;
    seekPosition = position;
    search.seek(from, forward);
    searchStep(kSearchStepNs);
}

// A step of the search: selects what the seek found (unless the user selected something
// else meanwhile), numbers the current match once the count has passed it, and goes on
// later while work is left.
void ReadPane::Impl::searchStep(qint64 budgetNs) {
    search.step(budgetNs);
    // Following moves the caret as data arrives, which is not the user selecting.
    const bool userSelected =
        anchor != position && (anchor != seekAnchor || position != seekPosition);
    if (const auto found = search.takeFound(); found && !userSelected)
        selectMatch(found->first, found->second);
    if (matchIndex == 0 && currentMatchSelected()) {
        // A match the count skips (it overlaps a counted one) gives way to that one.
        if (const auto settled = search.settle(matchStart)) {
            if (settled->first == matchStart)
                matchIndex = settled->second;
            else if (settled->first >= 0)
                selectMatch(settled->first, settled->second);
        }
    }
    updateCountLabel();
    if (search.isBusy())
        searchTimer->start();
    else
        searchTimer->stop();
}

// Enter or Shift+Enter. A seek already going the same way is left to land.
void ReadPane::Impl::step(bool forward) {
    if (!search.isActive() || (search.isSeeking() && search.isSeekingForward() == forward))
        return;
    seek(forward ? searchOrigin(selectionEnd()) : searchOrigin(selectionStart()), forward);
}

// The Stop button: the count stays where it got to.
void ReadPane::Impl::stopSearch() {
    search.cancel();
    searchTimer->stop();
    updateCountLabel();
}

// The current match stays selected for copying, unless it was found at the end and the
// view has stayed there since: then only that selection holds the pane still, and closing
// the search follows what arrives again.
void ReadPane::Impl::closeFindBar() {
    findBar->hide();
    search.stop();
    searchTimer->stop();
    updateMargins();
    if (currentMatchSelected() && (atBottom() || matchHeldAtEnd))
        q->followEnd();
    q->setFocus();
    q->viewport()->update();
}

qsizetype ReadPane::find(const QString& needle, qsizetype from, bool forward,
                         Qt::CaseSensitivity cs) const {
    return PaneSearch::find(d->text, TextMatcher(needle, cs), from, forward);
}

qsizetype ReadPane::countMatches(const QString& needle, Qt::CaseSensitivity cs) const {
    const TextMatcher m(needle, cs);
    return m.size() == 0 ? 0 : d->text.count(m, 0, d->text.size());
}

void ReadPane::showFindBar() {
    if (!d->findBar) {
        d->findBar = new FindBar(this);
        FindBar* bar = d->findBar;
        bar->onStep = [this](bool forward) { d->step(forward); };
        bar->onClose = [this] { d->closeFindBar(); };
        connect(bar->text, &QLineEdit::textChanged, this, [this] { d->restartSearch(); });
        connect(bar->matchCase, &QCheckBox::toggled, this, [this] { d->restartSearch(); });
        connect(bar->next, &QToolButton::clicked, this, [this] { d->step(true); });
        connect(bar->previous, &QToolButton::clicked, this, [this] { d->step(false); });
        connect(bar->close, &QToolButton::clicked, this, [this] { d->closeFindBar(); });
        connect(bar->stop, &QToolButton::clicked, this, [this] { d->stopSearch(); });
    }
    if (d->findBar->isHidden()) {
        d->findBar->show();
        d->updateMargins();
        if (!d->findBar->text->text().isEmpty())
            d->restartSearch();
    }
    d->findBar->text->setFocus();
    d->findBar->text->selectAll();
}

bool ReadPane::isFindBarVisible() const {
    return d->findBar && !d->findBar->isHidden();
}

bool ReadPane::isSearching() const {
    return d->search.isBusy();
}

void ReadPane::finishSearching() {
    if (d->search.isBusy())
        d->searchStep(0);
}

void ReadPane::setSearchProgressDelay(int ms) {
    d->searchProgressDelayMs = ms;
}
