#pragma once

// TextAttr: how a run of received text is drawn when terminal colours are on: a foreground and
// a background colour and a few styles. A colour is the pane's own (kDefaultColor), an entry of
// the 256-colour table (indexed(n); 0 to 15 are the base colours, taken from a palette that
// reads on the pane's background) or an exact RGB value (rgb(r, g, b)). The default attribute
// draws text exactly as the pane does without colours.

#include <QtGlobal>

struct TextAttr {
    static constexpr quint32 kDefaultColor = 0;
    static constexpr quint32 kIndexedFlag = 0x100;
    static constexpr quint32 kRgbFlag = 0x1000000;

    enum Flag : quint8 {
        Bold = 0x01,
        Dim = 0x02,
        Italic = 0x04,
        Underline = 0x08,
        Inverse = 0x10,
    };

    quint32 fg = kDefaultColor;
    quint32 bg = kDefaultColor;
    quint8 flags = 0;

    static constexpr quint32 indexed(int n) { return kIndexedFlag | quint32(n & 0xFF); }
    static constexpr quint32 rgb(int r, int g, int b) {
        return kRgbFlag | (quint32(r & 0xFF) << 16) | (quint32(g & 0xFF) << 8) | quint32(b & 0xFF);
    }
    static constexpr bool isIndexed(quint32 color) { return (color & 0xFFFFFF00u) == kIndexedFlag; }
    static constexpr bool isRgb(quint32 color) { return (color & kRgbFlag) != 0; }

    constexpr bool isDefault() const {
        return fg == kDefaultColor && bg == kDefaultColor && flags == 0;
    }
    friend constexpr bool operator==(const TextAttr&, const TextAttr&) = default;
};
