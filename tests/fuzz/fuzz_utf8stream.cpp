// The UTF-8 stream decoder: received bytes decode to the same text however the reads cut them,
// every byte is accounted for (the text, escapes turned back into their bytes, is exactly the
// input), and where the input is valid UTF-8 the text is what Qt's own decoder makes of it.

#include "base/textencoding.h"
#include "fuzzinput.h"
#include "receive/utf8streamdecoder.h"

#include <QStringDecoder>

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    // The first byte picks how the reads are cut; the rest is what arrives.
    unsigned cutting = in.byte();
    const QByteArray bytes = in.rest();

    const QString whole = Utf8StreamDecoder::decodeAll(bytes);
    FUZZ_CHECK(encodeText(whole, TextEncoding::Utf8) == bytes, "bytes lost or changed: %s",
               fuzzShow(whole).constData());

    Utf8StreamDecoder pieces;
    QString cut;
    for (qsizetype from = 0; from < bytes.size();) {
        // Reads of 0 to 7 bytes, in a pattern the input chooses.
        const qsizetype length = std::min<qsizetype>(cutting % 8, bytes.size() - from);
        cutting = cutting * 5 + 3;
        pieces.decodeInto(QByteArrayView(bytes).sliced(from, length), cut);
        from += length;
    }
    cut += pieces.flush();
    FUZZ_CHECK(cut == whole, "cutting changed the text: %s", fuzzShow(cut).constData());

    Utf8StreamDecoder single;
    QString byByte;
    for (const char b : bytes)
        byByte += single.decode(QByteArrayView(&b, 1));
    byByte += single.flush();
    FUZZ_CHECK(byByte == whole, "byte by byte: %s", fuzzShow(byByte).constData());

    // Only escapes are lone surrogates; without any, the input was valid UTF-8.
    bool escaped = false;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        const char16_t c = whole[i].unicode();
        if (QChar::isHighSurrogate(c)) {
            FUZZ_CHECK(i + 1 < whole.size() && QChar::isLowSurrogate(whole[i + 1].unicode()),
                       "a lone high surrogate at %lld", static_cast<long long>(i));
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            FUZZ_CHECK(isByteEscape(c), "a lone surrogate %04x that is no escape", unsigned(c));
            escaped = true;
        }
    }
    if (!escaped) {
        // A byte-order mark is text here: it may arrive mid-stream as well as first.
        QStringDecoder qt(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        FUZZ_CHECK(whole == QString(qt(bytes)), "differs from Qt's decoding");
    }
    FUZZ_CHECK(Utf8StreamDecoder::isAscii(whole) ==
                   std::all_of(bytes.begin(), bytes.end(), [](char b) { return b >= 0; }),
               "isAscii is wrong");
    return 0;
}
