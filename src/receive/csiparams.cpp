/*
 * Gathers a control sequence's numbers into fixed arrays and reads them as SGR. add() fills
 * m_values and marks in m_joined each number that a ':' tied to the one before. applySgr() walks
 * groups made of a number and its ':' parts. For 38 or 48 it hands the group to subColor() when it
 * has ':' parts, else to listColor(), which takes the ';' numbers that follow and moves the point
 * where the walk resumes.
 */
#include "receive/csiparams.h"

#include <algorithm>

namespace {

constexpr int kLargest = 65535;

// Values are unsigned, so only the upper bound needs checking.
bool isByte(int v) {
    return v <= 255;
}

} // namespace

void CsiParams::add(char16_t c) {
    if (c >= u'0' && c <= u'9') {
        if (m_count == 0)
            startNumber(false);
        if (!m_full) {
            quint16& v = m_values[m_count - 1];
            // The product is computed as an int, so it cannot wrap: 6553 followed by the digit 6
            // gives 65536, which is clamped to 65535.
            v = quint16(std::min(v * 10 + int(c - u'0'), kLargest));
        }
    } else if (c == u':' || c == u';') {
        // A leading separator gives an empty first number: ";5" yields 0 then 5.
        if (m_count == 0)
            startNumber(false);
        startNumber(c == u':');
    } else if (m_count == 0 && !m_private) {
        m_private = true;
    } else {
        m_malformed = true;
    }
}

void CsiParams::startNumber(bool joined) {
    // Once full, no number is added, and add() drops the digits that follow.
    if (m_count == kMax) {
        m_full = true;
        return;
    }
    m_values[m_count] = 0;
    m_joined[m_count] = joined;
    ++m_count;
}

bool CsiParams::subColor(int from, int to, quint32& color) const {
    const int parts = to - from;
    if (m_values[from] == 5 && parts >= 2) {
        if (!isByte(m_values[from + 1]))
            return false;
        color = TextAttr::indexed(m_values[from + 1]);
        return true;
    }
    if (m_values[from] == 2 && parts >= 4) {
        // 38:2:cs:r:g:b names a colour space first; 38:2:r:g:b, also met, does not.
        const int r = parts >= 5 ? from + 2 : from + 1;
        if (!isByte(m_values[r]) || !isByte(m_values[r + 1]) || !isByte(m_values[r + 2]))
            return false;
        color = TextAttr::rgb(m_values[r], m_values[r + 1], m_values[r + 2]);
        return true;
    }
    return false;
}

bool CsiParams::listColor(int at, int& next, quint32& color) const {
    if (at < m_count && m_values[at] == 5) {
        // next is set before the checks, so even a rejected colour skips its numbers: 38;5;300
        // skips both 5 and 300.
        next = std::min(at + 2, m_count);
        if (at + 1 >= m_count || !isByte(m_values[at + 1]))
            return false;
        color = TextAttr::indexed(m_values[at + 1]);
        return true;
    }
    if (at < m_count && m_values[at] == 2) {
        next = std::min(at + 4, m_count);
        if (at + 3 >= m_count || !isByte(m_values[at + 1]) || !isByte(m_values[at + 2]) ||
            !isByte(m_values[at + 3]))
            return false;
        color = TextAttr::rgb(m_values[at + 1], m_values[at + 2], m_values[at + 3]);
        return true;
    }
    // No kind, or one without a known layout: what follows cannot be told apart from styles.
    next = m_count;
    return false;
}

void CsiParams::applySgr(TextAttr& attr) const {
    // A sequence with no numbers, as in ESC [ m, resets everything.
    if (m_count == 0) {
        attr = TextAttr{};
        return;
    }
    int i = 0;
    while (i < m_count) {
        // A number and the ':' parts joined to it.
        int end = i + 1;
        while (end < m_count && m_joined[end])
            ++end;
        // Only listColor() moves next past the group, for the ';' colour form.
        int next = end;
        const int v = m_values[i];
        if (v == 0) {
            attr = TextAttr{};
        } else if (v == 1) {
            attr.flags |= TextAttr::Bold;
        } else if (v == 2) {
            attr.flags |= TextAttr::Dim;
        } else if (v == 3) {
            attr.flags |= TextAttr::Italic;
        } else if (v == 4) {
            // 4:0 is "not underlined"; 4:1 to 4:5 are underline styles.
            if (end > i + 1 && m_values[i + 1] == 0)
                attr.flags &= ~TextAttr::Underline;
            else
                attr.flags |= TextAttr::Underline;
        } else if (v == 7) {
            attr.flags |= TextAttr::Inverse;
        } else if (v == 22) {
            attr.flags &= ~(TextAttr::Bold | TextAttr::Dim);
        } else if (v == 23) {
            attr.flags &= ~TextAttr::Italic;
        } else if (v == 24) {
            attr.flags &= ~TextAttr::Underline;
        } else if (v == 27) {
            attr.flags &= ~TextAttr::Inverse;
        } else if (v >= 30 && v <= 37) {
            attr.fg = TextAttr::indexed(v - 30);
        } else if (v == 39) {
            attr.fg = TextAttr::kDefaultColor;
        } else if (v >= 40 && v <= 47) {
            attr.bg = TextAttr::indexed(v - 40);
        } else if (v == 49) {
            attr.bg = TextAttr::kDefaultColor;
        } else if (v >= 90 && v <= 97) {
            attr.fg = TextAttr::indexed(v - 90 + 8);
        } else if (v >= 100 && v <= 107) {
            attr.bg = TextAttr::indexed(v - 100 + 8);
        } else if (v == 38 || v == 48) {
            quint32 color = 0;
            // With ':' parts the colour lies inside the group; without them it is read from the
            // ';' numbers after 38 or 48.
            const bool named =
                end > i + 1 ? subColor(i + 1, end, color) : listColor(i + 1, next, color);
            if (named)
                (v == 38 ? attr.fg : attr.bg) = color;
        }
        i = next;
    }
}
