/*
 * Turns text into bytes in Latin-1 or UTF-8, with encodeText choosing the encoder by the setting.
 * In both, each byte escape becomes its raw byte again, so bytes decoded earlier go back out
 * unchanged. Each encoder fills a buffer sized for its largest output, and the UTF-8 one trims it
 * to what was written.
 */
#include "base/textencoding.h"

namespace {

QByteArray encodeLatin1(QStringView text) {
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char* out = bytes.data();
    for (const QChar c : text) {
        // Example: U+DCE9 is a byte escape and gives byte 0xE9, while U+20AC is neither and gives
        // '?'.
        const char16_t u = c.unicode();
        *out++ = u <= 0xFF ? char(u) : isByteEscape(u) ? char(escapedByte(u)) : '?';
    }
    return bytes;
}

QByteArray encodeUtf8(QStringView text) {
    // At most three bytes per UTF-16 unit (a pair's four bytes come from two units).
    QByteArray bytes(text.size() * 3, Qt::Uninitialized);
    char* out = bytes.data();
    const auto put = [&out](unsigned v) { *out++ = char(v); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text[i].unicode();
        if (u < 0x80) {
            put(u);
        } else if (u < 0x800) {
            put(0xC0 | u >> 6);
            put(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && i + 1 < text.size() &&
                   QChar::isLowSurrogate(text[i + 1].unicode())) {
            const char32_t cp = QChar::surrogateToUcs4(u, text[++i].unicode());
            put(0xF0 | cp >> 18);
            put(0x80 | (cp >> 12 & 0x3F));
            put(0x80 | (cp >> 6 & 0x3F));
            put(0x80 | (cp & 0x3F));
        } else if (isByteEscape(u)) {
            put(escapedByte(u));
        } else if (QChar::isSurrogate(u)) {
            put('?');
        } else {
            put(0xE0 | u >> 12);
            put(0x80 | (u >> 6 & 0x3F));
            put(0x80 | (u & 0x3F));
        }
    }
    // Shrinks to the bytes written: "é" writes C3 A9, leaving one of its three reserved bytes
    // unused.
    bytes.truncate(out - bytes.constData());
    return bytes;
}

} // namespace

QByteArray encodeText(QStringView text, TextEncoding encoding) {
    return encoding == TextEncoding::Utf8 ? encodeUtf8(text) : encodeLatin1(text);
}
