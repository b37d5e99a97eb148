#pragma once

// The rule for a text file that has no byte-order mark and is not UTF-8 throughout, shared by
// every reader of such files (the send-later schedule, files for the file list, settings.ini):
// line by line, a line that is valid UTF-8 is read as UTF-8 and any other line as Latin-1
// (one character per byte). One stray 8-bit byte then changes only the reading of its own
// line, and the rest of the file keeps the characters it holds. Lines end at a CR or an LF
// byte, which UTF-8 never uses inside a character; the breaks are kept as they are. A U+FEFF
// at the start of a line is text and is kept.

#include <QByteArrayView>
#include <QString>

struct Utf8OrLatin1Text {
    QString text;
    qsizetype latin1Lines = 0; // lines read as Latin-1
};
Utf8OrLatin1Text decodeUtf8OrLatin1Lines(QByteArrayView bytes);

// One line (no CR or LF in it) by the same rule; `latin1`, when given, tells whether it was
// read as Latin-1.
QString decodeUtf8OrLatin1Line(QByteArrayView line, bool* latin1 = nullptr);
