#include "receive/utf8streamdecoder.h"

#include "base/textencoding.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// The length of the character a lead byte starts; 0 for a byte no character starts with
// (a continuation byte, the overlong leads C0 and C1, and F5 to FF, which lead past U+10FFFF).
int sequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Whether `byte` may stand at `position` (1 to 3) of a character led by `lead`. The second
// byte's range after E0, ED, F0 and F4 rules out the overlong forms, the surrogates and the
// codes above U+10FFFF; everywhere else a continuation byte is 80 to BF.
bool continues(unsigned char lead, int position, unsigned char byte) {
    if (position == 1) {
        switch (lead) {
        case 0xE0:
            return byte >= 0xA0 && byte <= 0xBF;
        case 0xED:
            return byte >= 0x80 && byte <= 0x9F;
        case 0xF0:
            return byte >= 0x90 && byte <= 0xBF;
        case 0xF4:
            return byte >= 0x80 && byte <= 0x8F;
        default:
            break;
        }
    }
    return (byte & 0xC0) == 0x80;
}

// Writes the character of a complete, valid sequence; returns the end written.
QChar* writeCharacter(QChar* out, const unsigned char* seq, int length) {
    char32_t cp = 0;
    switch (length) {
    case 2:
        cp = char32_t(seq[0] & 0x1F) << 6 | (seq[1] & 0x3F);
        break;
    case 3:
        cp = char32_t(seq[0] & 0x0F) << 12 | char32_t(seq[1] & 0x3F) << 6 | (seq[2] & 0x3F);
        break;
    default:
        cp = char32_t(seq[0] & 0x07) << 18 | char32_t(seq[1] & 0x3F) << 12 |
             char32_t(seq[2] & 0x3F) << 6 | (seq[3] & 0x3F);
        break;
    }
    if (cp < 0x10000) {
        *out++ = QChar(char16_t(cp));
    } else {
        *out++ = QChar(QChar::highSurrogate(cp));
        *out++ = QChar(QChar::lowSurrogate(cp));
    }
    return out;
}

} // namespace

QString Utf8StreamDecoder::decode(QByteArrayView bytes) {
    QString out;
    decodeInto(bytes, out);
    return out;
}

void Utf8StreamDecoder::decodeInto(QByteArrayView bytes, QString& out) {
    // No byte gives more than one UTF-16 unit (a 4-byte character gives two), so the held
    // bytes and the new ones bound what is written.
    const qsizetype start = out.size();
    out.resize(start + m_heldCount + bytes.size());
    QChar* w = out.data() + start;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = p + bytes.size();
    while (p < end) {
        if (m_heldCount > 0) {
            if (!continues(m_held[0], m_heldCount, *p)) {
                // Cut short: the held bytes are escapes, and this byte is read afresh.
                w = writeHeldAsEscapes(w);
                continue;
            }
            if (m_heldCount + 1 < m_need) {
                m_held[size_t(m_heldCount++)] = *p++;
                continue;
            }
            unsigned char seq[4] = {};
            for (int i = 0; i < m_heldCount; ++i)
                seq[i] = m_held[size_t(i)];
            seq[m_heldCount] = *p++;
            w = writeCharacter(w, seq, m_need);
            m_heldCount = 0;
            continue;
        }
        // ASCII, eight bytes at a time while they last.
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            if (word & kHighBits)
                break;
            for (int i = 0; i < 8; ++i)
                *w++ = QChar(char16_t(p[i]));
            p += 8;
        }
        while (p < end && *p < 0x80)
            *w++ = QChar(char16_t(*p++));
        if (p == end)
            break;
        const int length = sequenceLength(*p);
        if (length == 0) {
            *w++ = QChar(byteEscape(*p++));
            continue;
        }
        // A whole character in view is decoded in place; one cut by the end of `bytes` is held.
        int valid = 1;
        while (valid < length && p + valid < end && continues(*p, valid, p[valid]))
            ++valid;
        if (valid == length) {
            w = writeCharacter(w, p, length);
            p += length;
        } else if (p + valid == end) {
            for (int i = 0; i < valid; ++i)
                m_held[size_t(i)] = p[i];
            m_heldCount = valid;
            m_need = length;
            p = end;
        } else {
            for (int i = 0; i < valid; ++i)
                *w++ = QChar(byteEscape(*p++));
        }
    }
    out.truncate(w - out.constData());
}

QString Utf8StreamDecoder::flush() {
    QString out(m_heldCount, Qt::Uninitialized);
    writeHeldAsEscapes(out.data());
    return out;
}

QChar* Utf8StreamDecoder::writeHeldAsEscapes(QChar* out) {
    for (int i = 0; i < m_heldCount; ++i)
        *out++ = QChar(byteEscape(m_held[size_t(i)]));
    m_heldCount = 0;
    return out;
}

QString Utf8StreamDecoder::decodeAll(QByteArrayView bytes) {
    Utf8StreamDecoder decoder;
    QString text = decoder.decode(bytes);
    text += decoder.flush();
    return text;
}

bool Utf8StreamDecoder::isAscii(QStringView text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}
