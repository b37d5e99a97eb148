// A text file loaded for sending: the compact file list and the whole-file decoder must agree
// on every line (same decoding, same breaks), for any bytes; and a file without a mark that is
// not UTF-8 throughout is read line by line, each line UTF-8 when it is and else Latin-1.

#include "fuzzinput.h"
#include "transmit/filelines.h"
#include "transmit/textfile.h"

#include <QStringDecoder>

namespace {

// Lines at CR LF, a lone CR or a lone LF; a break at the very end makes no extra line.
QStringList splitLines(const QString& text) {
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n')
            continue;
        out.append(text.mid(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        out.append(text.mid(start));
    return out;
}

// The same split over the file's bytes.
QList<QByteArray> splitByteLines(const QByteArray& bytes) {
    QList<QByteArray> out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        out.append(bytes.mid(start, i - start));
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < bytes.size())
        out.append(bytes.mid(start));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const DecodedText decoded = decodeTextFileChecked(bytes);
    FUZZ_CHECK(decoded.text == decodeTextFile(bytes), "the two decoders differ");

    // Without a mark and not UTF-8 throughout, each line is UTF-8 when it is, else Latin-1.
    const bool marked = bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") ||
                        bytes.startsWith("\xFE\xFF");
    if (!marked && !QByteArrayView(bytes).isValidUtf8()) {
        QStringList byLine;
        qsizetype latin1 = 0;
        for (const QByteArray& line : splitByteLines(bytes)) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                          QStringDecoder::Flag::ConvertInitialBom);
            const bool valid = QByteArrayView(line).isValidUtf8();
            byLine << (valid ? QString(utf8.decode(line)) : QString::fromLatin1(line));
            latin1 += valid ? 0 : 1;
        }
        FUZZ_CHECK(decoded.latin1Lines == latin1, "%lld lines read as Latin-1, %lld not UTF-8",
                   static_cast<long long>(decoded.latin1Lines), static_cast<long long>(latin1));
        FUZZ_CHECK(splitLines(decoded.text) == byLine, "the lines are not read one by one");
    } else {
        FUZZ_CHECK(decoded.latin1Lines == 0, "a line read as Latin-1 in a marked or UTF-8 file");
    }

    const QStringList expected = splitLines(decoded.text);
    FileLines lines = FileLines::fromBytes(bytes);
    FUZZ_CHECK(lines.size() == expected.size(), "%lld rows, %lld lines",
               static_cast<long long>(lines.size()), static_cast<long long>(expected.size()));
    // Undecodable bytes may come out as different stand-ins (a lone surrogate is sent as "?"
    // either way); the lines themselves must still agree.
    if (!decoded.lossless)
        return 0;
    for (qsizetype i = 0; i < expected.size(); ++i)
        FUZZ_CHECK(lines.at(i) == expected[i], "row %lld: %s, line %s", static_cast<long long>(i),
                   fuzzShow(lines.at(i)).constData(), fuzzShow(expected[i]).constData());
    FUZZ_CHECK(lines.toStringList() == expected, "toStringList differs from the rows");

    // Editing keeps the other rows: replace the first, drop the last.
    if (lines.size() >= 2) {
        lines.replace(0, QStringLiteral("edited"));
        lines.remove(lines.size() - 1, 1);
        QStringList after = expected;
        after[0] = QStringLiteral("edited");
        after.removeLast();
        FUZZ_CHECK(lines.toStringList() == after, "an edit changed other rows");
    }
    return 0;
}
