#include "receive/terminalscreen.h"

#include <QString>

#include <algorithm>

namespace {

constexpr char16_t kNul = 0x00;
constexpr char16_t kBel = 0x07;
constexpr char16_t kBs = 0x08;
constexpr char16_t kLf = 0x0A;
constexpr char16_t kCr = 0x0D;
constexpr char16_t kCan = 0x18;
constexpr char16_t kSub = 0x1A;
constexpr char16_t kEsc = 0x1B;
constexpr char16_t kDel = 0x7F;

// The most parameter and intermediate characters an ESC or CSI sequence holds, and the most
// characters of an OSC, DCS, SOS, PM or APC string. A character past them ends the sequence and
// is taken as if no sequence had begun.
constexpr int kMaxCsi = 64;
constexpr int kMaxString = 4096;

// The controls the ground state acts on; every other character is text.
constexpr quint32 kGroundControls =
    1u << kNul | 1u << kBel | 1u << kBs | 1u << kLf | 1u << kCr | 1u << kEsc;

inline bool isGroundControl(char16_t c) {
    return c < 32 && (kGroundControls >> c & 1u) != 0;
}

inline qsizetype offset(qsizetype raw, qsizetype by) {
    return raw < 0 ? -1 : raw + by;
}

const QString& spaces() {
    static const QString s(256, u' ');
    return s;
}

} // namespace

TerminalScreen::TerminalScreen(TerminalTarget& target) : m_target(target) {}

void TerminalScreen::feed(QStringView text, qsizetype raw) {
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (m_state != State::Ground) {
            if (sequenceChar(text.sliced(i, 1), offset(raw, i)))
                ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < n && !isGroundControl(p[i]))
            ++i;
        if (i > start)
            show(text.sliced(start, i - start), offset(raw, start));
        if (i < n) {
            if (p[i] == kEsc)
                startEscape();
            else
                control(text.sliced(i, 1), offset(raw, i));
            ++i;
        }
    }
}

void TerminalScreen::reset() {
    m_attr = TextAttr{};
    m_state = State::Ground;
    m_seqLength = 0;
    m_csiIntermediate = false;
    m_params.clear();
    m_lineOpen = false;
    m_lineStart = 0;
    m_cursor = 0;
    m_afterCr = false;
    m_crRaw = -1;
}

void TerminalScreen::restartLine() {
    m_lineOpen = false;
    m_cursor = 0;
    m_afterCr = false;
}

void TerminalScreen::startEscape() {
    m_afterCr = false;
    m_state = State::Escape;
    m_seqLength = 0;
}

bool TerminalScreen::countInSequence(int limit) {
    if (m_seqLength == limit) {
        m_state = State::Ground;
        return false;
    }
    ++m_seqLength;
    return true;
}

bool TerminalScreen::sequenceChar(QStringView one, qsizetype raw) {
    const char16_t c = one.front().unicode();
    if (c == kEsc) {
        // A new sequence; after a string this is the start of ST (ESC \), which ends it.
        startEscape();
        return true;
    }
    if (c == kCan || c == kSub) {
        m_afterCr = false;
        m_state = State::Ground;
        return true;
    }
    if (m_state == State::Osc || m_state == State::String) {
        m_afterCr = false;
        if (c == kBel && m_state == State::Osc) {
            m_state = State::Ground;
            return true;
        }
        return countInSequence(kMaxString);
    }
    if (c < 0x20) {
        // Terminals act on controls met inside a sequence, and the sequence goes on.
        control(one, raw);
        return true;
    }
    m_afterCr = false;
    if (c >= 0x80) {
        // Not part of any sequence (8-bit codes introduce none here): shown as text.
        m_state = State::Ground;
        return false;
    }
    return m_state == State::Csi ? csiChar(c) : escapeChar(c);
}

bool TerminalScreen::escapeChar(char16_t c) {
    if (m_state == State::Escape) {
        switch (c) {
        case u'[':
            m_state = State::Csi;
            m_params.clear();
            m_csiIntermediate = false;
            m_seqLength = 0;
            return true;
        case u']':
            m_state = State::Osc;
            m_seqLength = 0;
            return true;
        case u'P': // DCS
        case u'X': // SOS
        case u'^': // PM
        case u'_': // APC
            m_state = State::String;
            m_seqLength = 0;
            return true;
        default:
            break;
        }
    }
    if (c >= 0x30 && c != kDel) {
        // The final character: nothing the screen draws.
        m_state = State::Ground;
        return true;
    }
    if (!countInSequence(kMaxCsi))
        return false;
    if (c != kDel)
        m_state = State::EscapeIntermediate;
    return true;
}

bool TerminalScreen::csiChar(char16_t c) {
    if (c >= 0x40 && c != kDel) {
        m_state = State::Ground;
        if (!m_csiIntermediate && !m_params.isPrivate())
            dispatchCsi(c);
        return true;
    }
    if (!countInSequence(kMaxCsi))
        return false;
    if (c < 0x30)
        m_csiIntermediate = true;
    else if (c < 0x40 && !m_csiIntermediate) // a parameter after an intermediate is junk
        m_params.add(c);
    return true;
}

void TerminalScreen::dispatchCsi(char16_t final) {
    switch (final) {
    case u'm':
        m_params.applySgr(m_attr);
        break;
    case u'K':
        if (m_params.first() == 0)
            eraseToEnd();
        else if (m_params.first() == 1)
            eraseToCursor();
        else if (m_params.first() == 2)
            eraseLine();
        break;
    case u'J':
        // Only the part on this line can be erased; the lines above are history.
        if (m_params.first() == 0)
            eraseToEnd();
        break;
    default:
        break;
    }
}

void TerminalScreen::control(QStringView one, qsizetype raw) {
    switch (one.front().unicode()) {
    case kCr:
        m_cursor = 0;
        m_afterCr = true;
        m_crRaw = raw;
        break;
    case kLf:
        lineFeed(raw);
        break;
    case kBs:
        m_afterCr = false;
        if (m_cursor > 0)
            --m_cursor;
        break;
    case kNul:
    case kBel:
        m_afterCr = false;
        break;
    default:
        show(one, raw);
        break;
    }
}

void TerminalScreen::openLine() {
    if (m_lineOpen)
        return;
    m_target.lineStarting();
    m_lineStart = m_target.size();
    m_lineOpen = true;
}

void TerminalScreen::show(QStringView text, qsizetype raw) {
    m_afterCr = false;
    openLine();
    const qsizetype length = m_target.size() - m_lineStart;
    qsizetype done = 0;
    if (m_cursor < length) {
        done = std::min(text.size(), length - m_cursor);
        m_target.overwrite(m_lineStart + m_cursor, text.first(done), raw, m_attr);
    } else if (m_cursor > length) {
        pad(m_cursor - length);
    }
    if (done < text.size())
        m_target.append(text.sliced(done), offset(raw, done), m_attr);
    m_cursor += text.size();
}

void TerminalScreen::lineFeed(qsizetype raw) {
    // With offsets known, a CR pairs with the LF only when it is the byte just before it.
    const bool pair = m_afterCr && (raw < 0 || m_crRaw < 0 || raw == m_crRaw + 1);
    openLine();
    // The break goes at the line's end wherever the cursor is; it draws nothing, so it carries
    // no colour.
    if (pair)
        m_target.append(u"\r\n", raw >= 0 ? m_crRaw : -1, TextAttr{});
    else
        m_target.append(u"\n", raw, TextAttr{});
    m_target.lineEnded();
    m_lineOpen = false;
    m_cursor = 0;
    m_afterCr = false;
}

void TerminalScreen::eraseToEnd() {
    if (m_lineOpen && m_lineStart + m_cursor < m_target.size())
        m_target.truncate(m_lineStart + m_cursor);
}

void TerminalScreen::eraseToCursor() {
    if (!m_lineOpen)
        return;
    const qsizetype count = std::min(m_cursor + 1, m_target.size() - m_lineStart);
    // Erased cells show the pane's background, as do those a truncation removes.
    for (qsizetype done = 0; done < count;) {
        const qsizetype k = std::min(count - done, spaces().size());
        m_target.overwrite(m_lineStart + done, QStringView(spaces()).first(k), -1, TextAttr{});
        done += k;
    }
}

void TerminalScreen::eraseLine() {
    if (m_lineOpen && m_lineStart < m_target.size())
        m_target.truncate(m_lineStart);
}

void TerminalScreen::pad(qsizetype count) {
    while (count > 0) {
        const qsizetype k = std::min(count, spaces().size());
        m_target.append(QStringView(spaces()).first(k), -1, TextAttr{});
        count -= k;
    }
}
