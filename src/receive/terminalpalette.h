#pragma once

// TerminalPalette: the colour a TextAttr colour is drawn in. Entries 16 to 255 of the
// 256-colour table are the usual 6x6x6 cube and 24 greys and RGB values are themselves; the 16
// base colours come in two sets, one that reads on a light background (yellow dark enough,
// white a mid grey) and one that reads on a dark background (blue light enough, black a dark
// grey), so text a device colours stays legible whatever the pane's background.

#include <QColor>

class TerminalPalette {
public:
    // The colour of an indexed or RGB colour of TextAttr; an invalid QColor for
    // TextAttr::kDefaultColor, which stands for the pane's own colour.
    static QColor color(quint32 textAttrColor, bool darkBackground);
    // Whether `background` needs the base colours for dark backgrounds (its grey level, as the
    // eye weighs red, green and blue, is below the middle).
    static bool isDark(const QColor& background);
};
