#pragma once

// CsiParams: the parameters of one control sequence (ESC [ ... final), taken one character at
// a time as they arrive, and what they mean as a colour and style change (SGR). Empty numbers
// are 0, numbers stop growing at 65535, and a sequence keeps at most kMax of them, so no input
// can overflow it; reading a colour never looks past the numbers the sequence holds.

#include "receive/textattr.h"

#include <QtGlobal>

class CsiParams {
public:
    // More than a sequence of the screen's longest length can hold.
    static constexpr int kMax = 72;

    void clear() {
        m_count = 0;
        m_private = false;
        m_malformed = false;
        m_full = false;
    }
    // Takes one parameter character (0x30 to 0x3F): a digit, ':' or ';', or a private marker
    // ('<', '=', '>', '?'), which is only one as the first character.
    void add(char16_t c);

    // A private sequence (first character a marker) or one with a marker further on: no
    // sequence the screen acts on.
    bool isPrivate() const { return m_private || m_malformed; }
    // The first number, 0 when there is none.
    int first() const { return m_count > 0 ? m_values[0] : 0; }
    // Applies the sequence as SGR: styles, base and bright colours, 256-colour and RGB colours
    // in both the ';' form (38;5;n, 38;2;r;g;b) and the ':' form (38:5:n, 38:2::r:g:b).
    // Unknown numbers are skipped.
    void applySgr(TextAttr& attr) const;

private:
    void startNumber(bool joined);
    // The colour of 38 or 48 whose ':' parts are [from, to); false when they name none.
    bool subColor(int from, int to, quint32& color) const;
    // The colour of 38 or 48 at `at` in the ';' form; `next` gets the index after it.
    bool listColor(int at, int& next, quint32& color) const;

    quint16 m_values[kMax];
    // Whether the number was joined to the one before it by ':'.
    bool m_joined[kMax];
    int m_count = 0;
    bool m_private = false;
    bool m_malformed = false;
    // kMax numbers held: later characters are dropped.
    bool m_full = false;
};
