/*
 * Maps a TextAttr colour to a QColor. RGB values pass through with their low 24 bits, and indexed
 * ones go through indexedColor, which picks the base set by background. Anything else gives an
 * invalid QColor, so the pane's own colour applies.
 */
#include "receive/terminalpalette.h"

#include "receive/textattr.h"

namespace {

// Black, red, green, yellow, blue, magenta, cyan, white, then their bright forms.
constexpr QRgb kOnLight[16] = {
    0x000000, 0xb42318, 0x1a7f37, 0x7d6200, 0x1f4fd1, 0xa3239e, 0x00727f, 0x6b6b6b,
    0x595959, 0xd12f26, 0x218c3f, 0x8f7300, 0x3d6ae0, 0xb832b3, 0x008391, 0x7a7a7a,
};
constexpr QRgb kOnDark[16] = {
    0x5a5a5a, 0xf0524f, 0x4fc44f, 0xe5c04a, 0x6a9fff, 0xd670d6, 0x4fc1d6, 0xd0d0d0,
    0x8a8a8a, 0xff7b72, 0x7ee787, 0xffe066, 0x9ec1ff, 0xf08cf0, 0x7ce0f0, 0xffffff,
};

// The steps of each channel in the 6x6x6 cube.
constexpr int kCubeLevel[6] = {0, 95, 135, 175, 215, 255};

QColor indexedColor(int n, bool darkBackground) {
    if (n < 16)
        return QColor::fromRgb(darkBackground ? kOnDark[n] : kOnLight[n]);
    if (n < 232) {
        // Example: n = 196 gives i = 180, so the red, green and blue levels are 5, 0 and 0, giving
        // (255, 0, 0).
        const int i = n - 16;
        return QColor(kCubeLevel[i / 36], kCubeLevel[i / 6 % 6], kCubeLevel[i % 6]);
    }
    // The greys step by 10: n = 232 gives 8, and n = 255 gives 238.
    const int level = 8 + 10 * (n - 232);
    return QColor(level, level, level);
}

} // namespace

QColor TerminalPalette::color(quint32 textAttrColor, bool darkBackground) {
    if (TextAttr::isRgb(textAttrColor))
        return QColor::fromRgb(textAttrColor & 0xFFFFFF);
    if (TextAttr::isIndexed(textAttrColor))
        return indexedColor(int(textAttrColor & 0xFF), darkBackground);
    return QColor();
}

bool TerminalPalette::isDark(const QColor& background) {
    return qGray(background.rgb()) < 128;
}
