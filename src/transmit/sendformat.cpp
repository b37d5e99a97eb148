#include "transmit/sendformat.h"

#include "receive/bytecodecs.h"
#include "receive/utf8streamdecoder.h"

#include <algorithm>
#include <limits>

namespace {
constexpr int kMinPeriod = 1;
constexpr int kMaxPeriod = 999999999;
} // namespace

QByteArray textToBytes(QStringView text) {
    return encodeText(text, TextEncoding::Latin1);
}

QByteArray bytesToSend(QStringView text, SendFormat format, TextEncoding encoding) {
    switch (format) {
    case SendFormat::Hex:
        return textToBytes(HexGroupsToText(text));
    case SendFormat::Bin:
        return textToBytes(BinGroupsToText(text));
    case SendFormat::Ascii:
        break;
    }
    return encodeText(text, encoding);
}

namespace {
// The data of ASCII text as the group writers take it, one character per byte. With Latin-1
// a character above 255 keeps its code (it shows as "20AC") unless it is a byte escape.
QString asciiData(const QString& text, TextEncoding encoding) {
    if (encoding == TextEncoding::Utf8)
        return QString::fromLatin1(encodeText(text, TextEncoding::Utf8));
    QString data = text;
    for (QChar& c : data)
        if (isByteEscape(c.unicode()))
            c = QChar(escapedByte(c.unicode()));
    return data;
}
} // namespace

QString convertSendText(const QString& text, SendFormat from, SendFormat to,
                        TextEncoding encoding) {
    if (from == to)
        return text;
    // Through the data itself: one character per byte.
    const QString data = from == SendFormat::Hex   ? HexGroupsToText(text)
                         : from == SendFormat::Bin ? BinGroupsToText(text)
                                                   : asciiData(text, encoding);
    switch (to) {
    case SendFormat::Hex:
        return TextToHexGroups(data);
    case SendFormat::Bin:
        return TextToBinGroups(data);
    case SendFormat::Ascii:
        break;
    }
    // The parsers give codes up to 255 only, so the data is Latin-1 exactly.
    return encoding == TextEncoding::Utf8 ? Utf8StreamDecoder::decodeAll(data.toLatin1()) : data;
}

bool fitsSendFormat(QChar c, SendFormat format) {
    const char16_t u = c.unicode();
    switch (format) {
    case SendFormat::Hex:
        return u == u' ' || (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') ||
               (u >= u'A' && u <= u'F');
    case SendFormat::Bin:
        return u == u' ' || u == u'0' || u == u'1';
    case SendFormat::Ascii:
        break;
    }
    return true;
}

QString sendFormatRefusal(QChar c, SendFormat format) {
    // An invisible character is named by its short name or its code, never shown bare.
    const QLatin1StringView control = ControlName(c.unicode());
    const QString name =
        !control.isEmpty() ? QString(control)
        : c.isPrint() && !c.isSpace() && !c.isSurrogate()
            ? QStringLiteral("\"%1\"").arg(c)
            : QStringLiteral("U+%1").arg(int(c.unicode()), 4, 16, QLatin1Char('0')).toUpper();
    const QString allowed = format == SendFormat::Bin ? QStringLiteral("BIN digits (0 and 1)")
                                                      : QStringLiteral("HEX digits (0-9 and A-F)");
    const QString formatName =
        format == SendFormat::Bin ? QStringLiteral("BIN") : QStringLiteral("HEX");
    return QStringLiteral("In %1 format the send box takes only %2, spaces and line breaks; %3 is "
                          "not one of them.")
        .arg(formatName, allowed, name);
}

int periodFromText(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok)
        return kMinPeriod;
    return std::clamp(value, kMinPeriod, kMaxPeriod);
}

int clampSendPeriod(qint64 period) {
    return int(std::clamp<qint64>(period, kMinPeriod, kMaxPeriod));
}
