#include "base/utf8orlatin1.h"

#include <QStringDecoder>

#include <algorithm>

namespace {

bool isBreak(char c) {
    return c == '\r' || c == '\n';
}

// Appends one line by the rule; true when it was read as Latin-1.
bool appendLine(QString& out, QByteArrayView line) {
    if (line.isValidUtf8()) {
        // Stateless and keeping an initial U+FEFF: each line stands alone.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                      QStringDecoder::Flag::ConvertInitialBom);
        out += utf8.decode(line);
        return false;
    }
    out += QLatin1StringView(line.data(), line.size());
    return true;
}

} // namespace

Utf8OrLatin1Text decodeUtf8OrLatin1Lines(QByteArrayView bytes) {
    Utf8OrLatin1Text result;
    result.text.reserve(bytes.size()); // never more characters than bytes
    const char* data = bytes.data();
    const char* const end = data + bytes.size();
    while (data < end) {
        const char* lineEnd = std::find_if(data, end, isBreak);
        if (appendLine(result.text, QByteArrayView(data, lineEnd - data)))
            ++result.latin1Lines;
        const char* next = std::find_if_not(lineEnd, end, isBreak);
        result.text += QLatin1StringView(lineEnd, next - lineEnd); // the breaks as they are
        data = next;
    }
    return result;
}

QString decodeUtf8OrLatin1Line(QByteArrayView line, bool* latin1) {
    QString text;
    const bool read = appendLine(text, line);
    if (latin1)
        *latin1 = read;
    return text;
}
