#pragma once

// The send formats: how a text typed or loaded for sending becomes bytes, and how the send box's
// text is rewritten when the user switches format. HEX and BIN groups send exactly their values
// whatever the text encoding; ASCII text becomes bytes in the text encoding (Latin-1: one byte
// per character, a character above 255 becomes "?"; UTF-8: each character's UTF-8 form).
// Controls and DEL are their own byte in both, and a byte escape (base/textencoding.h) is its
// byte, so a character that stands for a byte in the send box goes out as that byte.

#include "base/textencoding.h"

#include <QByteArray>
#include <QString>

enum class SendFormat { Ascii, Hex, Bin };

// One byte per character; characters above 255 become "?" (byte escapes: their byte).
QByteArray textToBytes(QStringView text);
// The bytes a send of `text` writes in `format` (may be empty: then nothing is sent).
QByteArray bytesToSend(QStringView text, SendFormat format,
                       TextEncoding encoding = TextEncoding::Latin1);
// The send box's text rewritten from one format to another. HEX and BIN show the bytes the
// ASCII text sends: with UTF-8, "°" becomes "C2 B0", and back in ASCII those bytes are decoded
// again, a byte that is not valid UTF-8 becoming its escape. With Latin-1 a character above 255
// shows its full code ("20AC"), which does not survive the trip back.
QString convertSendText(const QString& text, SendFormat from, SendFormat to,
                        TextEncoding encoding = TextEncoding::Latin1);

// Whether `c` may stand in the send box in `format`, beside its line breaks: any character in
// ASCII; the digits 0-9, A-F, a-f and the space in HEX; 0, 1 and the space in BIN.
bool fitsSendFormat(QChar c, SendFormat format);
// Why `c` cannot go into the send box in `format`, naming the character, for a message.
QString sendFormatRefusal(QChar c, SendFormat format);

// The period field's rule: a whole 32-bit number brought into 1..999999999; anything else is 1.
int periodFromText(const QString& text);
// A stored period brought into 1..999999999 (0 would make a timer fire without pause).
int clampSendPeriod(qint64 period);
