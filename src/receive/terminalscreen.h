#pragma once

// TerminalScreen: turns received text with terminal sequences into what a terminal would show
// on its last line, written into a TerminalTarget. It draws colours and styles (SGR), carriage
// return (later text overwrites the line), backspace, and erasing within the line (ESC[K, ESC[J
// from the cursor); every other sequence is consumed without a trace, and none holds more than
// a bounded number of characters, so stray junk cannot swallow the rest of a capture.
//
// Promises: the target's text is the same however the input is cut into feeds; the screen only
// edits the current line, never what lineStarting() appended; each line break appended ("\n",
// or "\r\n" when the byte before the LF was a CR) belongs to a line that got lineStarting()
// first and is followed by lineEnded(); the text never holds a CR but in such a pair; text
// passed with a raw offset is exactly those received characters.

#include "receive/csiparams.h"
#include "receive/terminaltarget.h"
#include "receive/textattr.h"

#include <QStringView>

class TerminalScreen {
public:
    explicit TerminalScreen(TerminalTarget& target);

    // Takes received characters. `raw` is the offset in the record of received bytes of
    // text[0] when the text is one character per byte received (Latin-1), else -1.
    void feed(QStringView text, qsizetype raw);
    // The target was cleared: back to the start, default attribute, no sequence or CR pending.
    void reset();
    // Someone else appended to the target: the next content starts a new line at its end.
    // A sequence cut by that stays whole, and the attribute stays.
    void restartLine();

    TextAttr attr() const { return m_attr; }

private:
    enum class State : quint8 {
        Ground,
        Escape,             // after ESC
        EscapeIntermediate, // ESC and characters 0x20 to 0x2F
        Csi,                // ESC [
        Osc,                // ESC ], ended by BEL or ST
        String,             // ESC P, X, ^ or _, ended by ST
    };

    // Handles one character of a sequence; false when it ended the sequence without being
    // part of it, so the ground state must take it.
    bool sequenceChar(QStringView one, qsizetype raw);
    bool escapeChar(char16_t c);
    bool csiChar(char16_t c);
    // Counts a character of the sequence against `limit`; at the limit the sequence ends
    // instead and false says the character is not part of it.
    bool countInSequence(int limit);
    void dispatchCsi(char16_t final);
    // A control character the ground state acts on (or shows), also met inside ESC and CSI.
    void control(QStringView one, qsizetype raw);
    void startEscape();

    void show(QStringView text, qsizetype raw);
    void openLine();
    void lineFeed(qsizetype raw);
    void eraseToEnd();
    void eraseToCursor();
    void eraseLine();
    void pad(qsizetype count);

    TerminalTarget& m_target;
    TextAttr m_attr;

    State m_state = State::Ground;
    // Characters of the current sequence counted against its bound.
    int m_seqLength = 0;
    bool m_csiIntermediate = false;
    CsiParams m_params;

    // lineStarting() was called for the current line; m_lineStart is where its content starts.
    bool m_lineOpen = false;
    qsizetype m_lineStart = 0;
    // The cursor, in characters from m_lineStart; it may lie past the line's end after an erase.
    qsizetype m_cursor = 0;
    // The last character taken was a CR, received at m_crRaw.
    bool m_afterCr = false;
    qsizetype m_crRaw = -1;
};
