#pragma once

// PaneSearch: the find bar's search through the read pane's text, done in steps so that no
// search of a long capture holds the window.
// Counting runs from the start of the text a piece at a time in step(), then counts on over
// what is appended; every 64 Ki characters it notes how many matches lie before, so the
// number of any counted match, or the match with a given number, is found by looking at one
// piece rather than from the start. A seek finds the match nearest a position (also a piece at
// a time, going round the end): where the text is counted already the match comes with its
// number; further on it comes at once with number 0, and settle() gives its number once
// counting has passed it. Where matches overlap ("00 00" in "00 00 00"), only the chain taken
// from the start without overlaps is counted and numbered, so "k of n" never passes n.

#include "receive/textmatcher.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

class PaneText;

class PaneSearch {
public:
    // A match's start and its number in the count (1 for the first; 0 while not yet known);
    // -1 and 0 for none.
    using Numbered = std::pair<qsizetype, qsizetype>;

    // Searches `text`, which must outlive the search.
    explicit PaneSearch(const PaneText& text);

    // Searches for `needle` from now on; counting starts from the beginning in step(). An empty
    // needle stops.
    void start(QStringView needle, Qt::CaseSensitivity cs);
    void stop();
    bool isActive() const { return m_matcher.has_value(); }
    qsizetype needleSize() const { return m_matcher ? m_matcher->size() : 0; }

    // The matches counted so far, and whether that is all of them.
    qsizetype count() const { return m_count; }
    bool isCounted() const;
    // The part of the text counted so far, from 0 to 1.
    double countedShare() const;
    // Stops counting and any seek until the next start() (the user asked to stop).
    void cancel();
    bool isCancelled() const { return m_cancelled; }

    // Counts a short tail appended to the text at once; a long one is left to step().
    void appended();
    // Forgets the count (the text was cleared).
    void cleared();
    // The text changed from `pos` on: counts again from the last match that ends before it, and
    // seeks again.
    void changedFrom(qsizetype pos);

    // Looks for the counted match nearest `from` in the direction asked, going round the end;
    // the answer comes from takeFound() once a step() has found it.
    void seek(qsizetype from, bool forward);
    bool isSeeking() const { return m_seek.has_value(); }
    bool isSeekingForward() const { return m_seek && m_seek->forward; }
    std::optional<Numbered> takeFound();

    // Whether step() has work left: a seek or counting.
    bool isBusy() const;
    // Works for about `budgetNs` (at least one piece; 0: until done): the seek first, then
    // counting.
    void step(qint64 budgetNs);

    // For a match that seek() gave without a number: once counting has passed it, its number,
    // or when it overlaps a counted match instead, that match and its number.
    std::optional<Numbered> settle(qsizetype start) const;

    // Every match overlapping [from, to), as [start, end), in order; for marking them in view.
    std::vector<std::pair<qsizetype, qsizetype>> matchesIn(qsizetype from, qsizetype to) const;

    // The next match of `m` starting at or after `from` (forward) or before it, going round
    // the end of `text`; -1 when there is none.
    static qsizetype find(const PaneText& text, const TextMatcher& m, qsizetype from, bool forward);

private:
    // What counting knew at a multiple of the piece size: the counted matches starting before
    // it, and where counting went on.
    struct Checkpoint {
        qsizetype count;
        qsizetype resume;
    };
    struct Seek {
        qsizetype from;
        bool forward;
        qsizetype at;         // where looking goes on
        bool wrapped = false; // gone round the end
        qsizetype before = -1;
        qsizetype clearTo = -1; // no match starts in [from, clearTo) (once wrapped)
    };

    // Starts below this may be matches.
    qsizetype countEnd() const;
    void countPiece();
    // No match starts in [counted end, to): counting may go on from `to`.
    void skipCountTo(qsizetype to);
    void addCheckpoints(qsizetype resumeAtBoundary);
    // The counted matches starting before `at`, which counting has passed.
    qsizetype countedBefore(qsizetype at) const;
    // The counted match numbered `k` (1 to count()).
    qsizetype nthCounted(qsizetype k) const;
    void seekPiece();
    void seekForward(Seek& s);
    void seekBackward(Seek& s);
    void found(Numbered match);

    const PaneText& m_text;
    std::optional<TextMatcher> m_matcher;
    qsizetype m_count = 0;
    // Every counted match starts before this; counting goes on from here.
    qsizetype m_countResume = 0;
    std::vector<Checkpoint> m_checkpoints;
    bool m_cancelled = false;
    std::optional<Seek> m_seek;
    std::optional<Numbered> m_found;
};
