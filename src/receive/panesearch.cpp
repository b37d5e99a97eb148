#include "receive/panesearch.h"

#include "receive/panetext.h"

#include <QElapsedTimer>

#include <algorithm>
#include <utility>

namespace {

// The characters looked at in one piece of work, and between checkpoints: well under a
// millisecond of searching in a release build, so a step ends close to its budget.
constexpr qsizetype kPiece = qsizetype(1) << 16;
// A tail this short is counted as it arrives, so the count keeps up with a stream.
constexpr qsizetype kCountAtOnce = qsizetype(1) << 20;

} // namespace

PaneSearch::PaneSearch(const PaneText& text) : m_text(text) {}

void PaneSearch::start(QStringView needle, Qt::CaseSensitivity cs) {
    stop();
    if (!needle.isEmpty())
        m_matcher.emplace(needle, cs);
}

void PaneSearch::stop() {
    m_matcher.reset();
    cleared();
}

void PaneSearch::cleared() {
    m_count = 0;
    m_countResume = 0;
    m_checkpoints.clear();
    m_cancelled = false;
    m_seek.reset();
    m_found.reset();
}

void PaneSearch::changedFrom(qsizetype pos) {
    if (!m_matcher)
        return;
    const qsizetype at = std::max<qsizetype>(0, pos - needleSize() + 1);
    if (m_countResume > at) {
        // Checkpoint i notes the count at (i + 1) pieces; those past `at` noted changed text.
        while (!m_checkpoints.empty() && qsizetype(m_checkpoints.size()) * kPiece >= at)
            m_checkpoints.pop_back();
        m_countResume = at;
        m_count = countedBefore(at);
        if (m_count > 0)
            m_countResume = std::max(at, nthCounted(m_count) + needleSize());
    }
    if (m_seek) {
        const qsizetype from = std::min(m_seek->from, m_text.size());
        m_seek = Seek{from, m_seek->forward, from};
    }
    if (m_found && m_found->first + needleSize() > pos)
        m_found.reset();
}

void PaneSearch::cancel() {
    m_cancelled = true;
    m_seek.reset();
}

qsizetype PaneSearch::countEnd() const {
    return m_text.size() - needleSize() + 1;
}

bool PaneSearch::isCounted() const {
    return m_countResume >= countEnd();
}

double PaneSearch::countedShare() const {
    const qsizetype end = countEnd();
    return end <= 0 ? 1.0 : std::min(1.0, double(m_countResume) / double(end));
}

bool PaneSearch::isBusy() const {
    return m_matcher && (m_seek || (!m_cancelled && !isCounted()));
}

void PaneSearch::appended() {
    if (m_matcher && !m_cancelled && countEnd() - m_countResume <= kCountAtOnce)
        while (!isCounted())
            countPiece();
}

void PaneSearch::addCheckpoints(qsizetype resumeAtBoundary) {
    for (qsizetype at = qsizetype(m_checkpoints.size() + 1) * kPiece; at <= m_countResume;
         at += kPiece)
        m_checkpoints.push_back({m_count, std::max(at, resumeAtBoundary)});
}

// Up to the next checkpoint, or the end. A match running over the checkpoint counts before it.
void PaneSearch::countPiece() {
    const qsizetype boundary = (m_countResume / kPiece + 1) * kPiece;
    qsizetype resume = 0;
    m_count += m_text.count(*m_matcher, m_countResume, std::min(boundary, countEnd()), &resume);
    m_countResume = resume;
    addCheckpoints(resume);
}

void PaneSearch::skipCountTo(qsizetype to) {
    if (to <= m_countResume)
        return;
    m_countResume = to;
    addCheckpoints(0);
}

qsizetype PaneSearch::countedBefore(qsizetype at) const {
    const qsizetype index = std::min<qsizetype>(at / kPiece, qsizetype(m_checkpoints.size()));
    if (index == 0)
        return m_text.count(*m_matcher, 0, at);
    const Checkpoint& mark = m_checkpoints[size_t(index - 1)];
    return mark.count + m_text.count(*m_matcher, mark.resume, at);
}

qsizetype PaneSearch::nthCounted(qsizetype k) const {
    // The last checkpoint with fewer matches before it; the match lies before the next one.
    const auto next =
        std::lower_bound(m_checkpoints.begin(), m_checkpoints.end(), k,
                         [](const Checkpoint& c, qsizetype n) { return c.count < n; });
    const qsizetype index = next - m_checkpoints.begin();
    const qsizetype limit = next == m_checkpoints.end() ? m_countResume : (index + 1) * kPiece;
    if (index == 0)
        return m_text.nthMatch(*m_matcher, 0, limit, k);
    const Checkpoint& mark = m_checkpoints[size_t(index - 1)];
    return m_text.nthMatch(*m_matcher, mark.resume, limit, k - mark.count);
}

std::optional<PaneSearch::Numbered> PaneSearch::settle(qsizetype start) const {
    if (!m_matcher || start < 0 || start >= m_countResume)
        return std::nullopt;
    // A match the chain skips overlaps the chain's match before it.
    const qsizetype number = countedBefore(start + 1);
    if (number == 0)
        return Numbered{-1, 0};
    return Numbered{nthCounted(number), number};
}

void PaneSearch::seek(qsizetype from, bool forward) {
    m_found.reset();
    if (!m_matcher) {
        m_found = Numbered{-1, 0};
        return;
    }
    from = std::clamp<qsizetype>(from, 0, m_text.size());
    m_seek = Seek{from, forward, from};
}

std::optional<PaneSearch::Numbered> PaneSearch::takeFound() {
    return std::exchange(m_found, std::nullopt);
}

void PaneSearch::found(Numbered match) {
    m_found = match;
    m_seek.reset();
}

void PaneSearch::step(qint64 budgetNs) {
    if (!m_matcher)
        return;
    QElapsedTimer clock;
    clock.start();
    bool first = true;
    const auto timeLeft = [&] {
        return std::exchange(first, false) || budgetNs == 0 || clock.nsecsElapsed() < budgetNs;
    };
    while (m_seek && timeLeft())
        seekPiece();
    while (!m_seek && !m_cancelled && !isCounted() && timeLeft())
        countPiece();
}

void PaneSearch::seekPiece() {
    if (m_seek->forward)
        seekForward(*m_seek);
    else
        seekBackward(*m_seek);
}

// Past what is counted, the first match is taken as it is found; its number follows. Within
// it, or just after it, counting on finds the next counted match together with its number.
void PaneSearch::seekForward(Seek& s) {
    const qsizetype end = countEnd();
    if (!s.wrapped && s.at > m_countResume) {
        const qsizetype limit = std::min(end, s.at + kPiece);
        if (s.at < limit) {
            const qsizetype p = m_text.indexOf(*m_matcher, s.at, limit);
            if (p >= 0)
                return found({p, 0});
            s.at = limit;
        }
        if (s.at >= end) {
            s.clearTo = end;
            s.wrapped = true;
            s.at = 0;
        }
        return;
    }
    if (s.before < 0)
        s.before = countedBefore(s.at);
    if (s.before < m_count)
        return found({nthCounted(s.before + 1), s.before + 1});
    if (isCounted() || (s.wrapped && m_countResume >= s.from)) {
        if (s.wrapped) {
            // Nothing before `from` either: none at all, and counting need not look again.
            skipCountTo(s.clearTo);
            return found({-1, 0});
        }
        s.wrapped = true;
        s.at = 0;
        s.before = -1;
        return;
    }
    countPiece();
}

// Before what is counted is passed, the last match is taken as it is found; its number
// follows. Once there, the counted match before `from` is known with its number.
void PaneSearch::seekBackward(Seek& s) {
    if (!s.wrapped) {
        if (s.at <= m_countResume) {
            const qsizetype before = countedBefore(s.at);
            if (before > 0)
                return found({nthCounted(before), before});
            s.wrapped = true;
            s.at = m_text.size();
            s.clearTo = countEnd();
            return;
        }
        const qsizetype low = std::max(m_countResume, s.at - kPiece);
        const qsizetype p = m_text.lastIndexOf(*m_matcher, low, s.at);
        if (p >= 0)
            return found({p, 0});
        s.at = low;
        return;
    }
    // Round the end: the last match of all, looked for down to `from` or to what is counted.
    if (isCounted())
        return found(m_count > 0 ? Numbered{nthCounted(m_count), m_count} : Numbered{-1, 0});
    const qsizetype low = std::max(s.from, m_countResume);
    if (s.at > low) {
        const qsizetype from = std::max(low, s.at - kPiece);
        const qsizetype p = m_text.lastIndexOf(*m_matcher, from, s.at);
        if (p >= 0)
            return found({p, 0});
        s.at = from;
        return;
    }
    if (m_count > 0)
        return found({nthCounted(m_count), m_count});
    skipCountTo(s.clearTo);
    found({-1, 0});
}

std::vector<std::pair<qsizetype, qsizetype>> PaneSearch::matchesIn(qsizetype from,
                                                                   qsizetype to) const {
    std::vector<std::pair<qsizetype, qsizetype>> found;
    if (!m_matcher)
        return found;
    const qsizetype n = m_matcher->size();
    for (qsizetype p = m_text.indexOf(*m_matcher, std::max<qsizetype>(0, from - n + 1), to); p >= 0;
         p = m_text.indexOf(*m_matcher, p + n, to))
        found.emplace_back(p, p + n);
    return found;
}

qsizetype PaneSearch::find(const PaneText& text, const TextMatcher& m, qsizetype from,
                           bool forward) {
    if (m.size() == 0)
        return -1;
    const qsizetype size = text.size();
    from = std::clamp<qsizetype>(from, 0, size);
    if (forward) {
        const qsizetype p = text.indexOf(m, from, size);
        return p >= 0 ? p : text.indexOf(m, 0, from);
    }
    const qsizetype p = text.lastIndexOf(m, 0, from);
    return p >= 0 ? p : text.lastIndexOf(m, from, size);
}
