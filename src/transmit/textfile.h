#pragma once

// Decoding a text file the user keeps (the send-later schedule): UTF-8 when the bytes are valid
// UTF-8, else by the byte-order mark (UTF-8, UTF-16 LE or BE), else line by line: a line that
// is valid UTF-8 as UTF-8, any other as Latin-1 (base/utf8orlatin1.h). Exactly one byte-order
// mark is taken off the front; a U+FEFF after it is text. (The file list applies the same
// rules to its compact rows.)

#include <QByteArray>
#include <QString>

struct DecodedText {
    QString text;
    // False when some bytes could not be turned into text (broken UTF-8 after a UTF-8 mark,
    // an odd byte or a lone surrogate after a UTF-16 mark). Reading bytes without a mark that
    // are not UTF-8 as Latin-1 loses nothing.
    bool lossless = true;
    // Lines of a file without a mark that were not UTF-8 and were read as Latin-1. Nothing is
    // lost, but a file written back is UTF-8, so such a file is to be kept aside first.
    qsizetype latin1Lines = 0;
};
DecodedText decodeTextFileChecked(const QByteArray& bytes);
QString decodeTextFile(const QByteArray& bytes);
