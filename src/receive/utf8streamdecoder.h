#pragma once

// Utf8StreamDecoder: turns bytes that arrive in pieces (reads from a port, chunks of a send)
// into UTF-16 text as they come. A character cut between two pieces is held back and decoded
// with the piece that completes it, so any way of cutting a stream gives the same text as
// decoding it whole. Every byte is accounted for: a byte that is not part of a valid UTF-8
// character (a bad lead, a stray continuation byte, an overlong form, a surrogate, a code
// above U+10FFFF, a sequence cut short by a byte that cannot continue it) becomes one
// character of its own, its byte escape (base/textencoding.h), and the next byte is read
// afresh. encodeText(text, TextEncoding::Utf8) gives the bytes back exactly. Runs of ASCII,
// the common case on a serial line, are copied a word at a time.

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <array>

class Utf8StreamDecoder {
public:
    // The text of `bytes`, following the bytes of earlier calls; an unfinished character at
    // the end is held back until the next call (or flush()).
    QString decode(QByteArrayView bytes);
    // The same, appended to `out`.
    void decodeInto(QByteArrayView bytes, QString& out);
    // The bytes held back, each as its escape (the stream ended or the line went away); the
    // decoder then starts afresh.
    QString flush();
    // Forgets the bytes held back.
    void reset() { m_heldCount = 0; }
    // Whether bytes of an unfinished character are held back.
    bool pending() const { return m_heldCount > 0; }

    // A whole text at once: decode() and flush() of a fresh decoder.
    static QString decodeAll(QByteArrayView bytes);
    // Whether every character of `text` is ASCII: decoded text that is came one character per
    // byte, so character positions are byte positions.
    static bool isAscii(QStringView text);

private:
    // Writes the held bytes' escapes at `out` and forgets them; returns the end written.
    QChar* writeHeldAsEscapes(QChar* out);

    std::array<unsigned char, 3> m_held{};
    int m_heldCount = 0;
    int m_need = 0; // the length of the character being held
};
