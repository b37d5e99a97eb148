#pragma once

// TextEncoding: how text the user reads and types maps to the bytes on the line. Latin-1 (one
// byte per character) is the default; UTF-8 is chosen in Options > Text Encoding.
//
// Received bytes that are not valid UTF-8 are kept, one character each: the byte b becomes
// U+DC00 + b (U+DC80 to U+DCFF), a lone low surrogate that no valid text holds. Such a
// "byte escape" always turns back into its byte, so decoding and encoding again gives every
// byte back, and a character that stands for a raw byte survives any trip through text.

#include <QByteArray>
#include <QStringView>

enum class TextEncoding { Latin1, Utf8 };

constexpr char16_t kByteEscapeBase = 0xDC00;

// Whether `c` is the escape of a byte (0x80 to 0xFF; ASCII bytes are always valid UTF-8).
constexpr bool isByteEscape(char16_t c) {
    return c >= kByteEscapeBase + 0x80 && c <= kByteEscapeBase + 0xFF;
}
constexpr char16_t byteEscape(unsigned char byte) {
    return char16_t(kByteEscapeBase + byte);
}
constexpr unsigned char escapedByte(char16_t escape) {
    return static_cast<unsigned char>(escape - kByteEscapeBase);
}

// The bytes of `text` in `encoding`. Latin-1: one byte per character, "?" for a character
// above 255. UTF-8: each character's UTF-8 form (a surrogate pair as one 4-byte character),
// "?" for a surrogate that is neither paired nor a byte escape. A byte escape is its byte in
// both.
QByteArray encodeText(QStringView text, TextEncoding encoding);
