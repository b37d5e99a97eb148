/*
 * Turns the bytes of a user-kept text file into text and reports what the chosen encoding cost.
 * The whole file is tried as UTF-8 first, then a byte-order mark picks UTF-8 or UTF-16, and
 * failing both each line is decoded alone. decodeTextFile gives the same text without the report.
 */
#include "transmit/textfile.h"

#include "base/utf8orlatin1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

// The decoders would skip a mark themselves; they keep it so exactly one is taken off here.
constexpr auto kKeepBom = QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom;

// A high surrogate directly followed by a low one is a pair and both are passed over; any other
// surrogate, such as a low one first or a high one as the last unit, is lone.
bool hasLoneSurrogate(QStringView text) {
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i].isHighSurrogate() && i + 1 < n && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

DecodedText decodeUtf16(QStringDecoder::Encoding encoding, const QByteArray& bytes) {
    // Stateful: an odd last byte is dropped, not shown as U+FFFD; it counts as lost.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::ConvertInitialBom);
    DecodedText out{decoder.decode(bytes), true};
    // An odd byte count makes the text lossy even when the decoder reports no error: five bytes
    // after the mark give two characters and lose the fifth byte.
    out.lossless = bytes.size() % 2 == 0 && !decoder.hasError() && !hasLoneSurrogate(out.text);
    return out;
}

} // namespace

DecodedText decodeTextFileChecked(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8, kKeepBom);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return {text.startsWith(QChar(0xFEFF)) ? text.mid(1) : text, true};
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder rest(QStringDecoder::Utf8, kKeepBom);
        return {rest.decode(QByteArrayView(bytes).sliced(3)), false};
    }
    // FF and FE never occur in valid UTF-8, so these marks are only looked for once whole-file
    // UTF-8 has failed.
    if (bytes.startsWith("\xFF\xFE"))
        return decodeUtf16(QStringDecoder::Utf16LE, bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return decodeUtf16(QStringDecoder::Utf16BE, bytes.mid(2));
    Utf8OrLatin1Text byLine = decodeUtf8OrLatin1Lines(bytes);
    return {std::move(byLine.text), true, byLine.latin1Lines};
}

QString decodeTextFile(const QByteArray& bytes) {
    return decodeTextFileChecked(bytes).text;
}
