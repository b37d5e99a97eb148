/*
 * Checks how TerminalPalette turns a TextAttr colour into a QColor for a light or a dark
 * background. Table entries 16 to 255 and RGB colours must come out the same and opaque on both
 * backgrounds, and the default colour must give an invalid QColor. The 16 base colours must reach
 * a contrast of at least 3 against white or black, and isDark must sort sample backgrounds. The
 * local contrast helper measures that ratio from relative luminance.
 */
#include "receive/terminalpalette.h"
#include "receive/textattr.h"

#include "support/qtprinters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Contrast of two colours as the web's accessibility rules measure it: 1 (none) to 21.
double contrast(const QColor& a, const QColor& b) {
    // Weights the linearised red, green and blue channels by 0.2126, 0.7152 and 0.0722, so green
    // counts most towards brightness.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            // Undoes the sRGB curve: small values scale linearly, the rest follow the power curve.
            // At 1.0 the result is (1.055 / 1.055)^2.4 = 1.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // Putting the larger luminance on top makes the order of the arguments irrelevant, and the
    // 0.05 keeps black from dividing by zero. White on black gives (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(TerminalPalette, TableEntriesAndRgbAreTheSameOnEveryBackground) {
    struct Case {
        quint32 color;
        QRgb shown;
    };
    const Case cases[] = {
        {TextAttr::indexed(16), 0x000000},  {TextAttr::indexed(21), 0x0000ff},
        {TextAttr::indexed(67), 0x5f87af},  {TextAttr::indexed(196), 0xff0000},
        {TextAttr::indexed(231), 0xffffff}, {TextAttr::indexed(232), 0x080808},
        {TextAttr::indexed(244), 0x808080}, {TextAttr::indexed(255), 0xeeeeee},
        {TextAttr::rgb(1, 2, 3), 0x010203}, {TextAttr::rgb(255, 128, 0), 0xff8000},
    };
    for (const Case& c : cases) {
        for (const bool dark : {false, true}) {
            const QColor shown = TerminalPalette::color(c.color, dark);
            // The mask drops alpha so only the RGB part is compared; alpha is checked on its own
            // below.
            EXPECT_EQ(shown.rgb() & 0xFFFFFF, c.shown) << std::hex << c.color << " dark " << dark;
            EXPECT_EQ(shown.alpha(), 255);
        }
    }
    // The default colour has no fixed shade on either background, so an invalid QColor is the
    // expected answer for both.
    EXPECT_FALSE(TerminalPalette::color(TextAttr::kDefaultColor, false).isValid());
    EXPECT_FALSE(TerminalPalette::color(TextAttr::kDefaultColor, true).isValid());
}

TEST(TerminalPalette, BaseColoursReadOnTheirBackground) {
    const QColor white(Qt::white), black(Qt::black);
    // Indices 0 to 15 are the base colours: each is checked against white in the light set and
    // against black in the dark set.
    for (int n = 0; n < 16; ++n) {
        const QColor onLight = TerminalPalette::color(TextAttr::indexed(n), false);
        const QColor onDark = TerminalPalette::color(TextAttr::indexed(n), true);
        EXPECT_GE(contrast(onLight, white), 3.0) << "colour " << n << " on a light background";
        EXPECT_GE(contrast(onDark, black), 3.0) << "colour " << n << " on a dark background";
    }
    // The two sets differ where one colour cannot serve both.
    for (const int yellow : {3, 11})
        EXPECT_LT(TerminalPalette::color(TextAttr::indexed(yellow), false).lightness(),
                  TerminalPalette::color(TextAttr::indexed(yellow), true).lightness());
    for (const int blue : {4, 12})
        EXPECT_GT(TerminalPalette::color(TextAttr::indexed(blue), true).lightness(),
                  TerminalPalette::color(TextAttr::indexed(blue), false).lightness());
}

TEST(TerminalPalette, TellsDarkBackgrounds) {
    struct Case {
        QRgb background;
        bool dark;
    };
    const Case cases[] = {
        {0x000000, true},  {0x1e1e1e, true},  {0x000080, true},  {0x0000ff, true},
        {0xffffff, false}, {0xc0c0c0, false}, {0xffff00, false}, {0xffffe1, false},
    };
    // Pure blue and navy must count as dark and pure yellow as light, although each has one
    // channel at full strength.
    for (const Case& c : cases)
        EXPECT_EQ(TerminalPalette::isDark(QColor::fromRgb(c.background)), c.dark)
            << std::hex << c.background;
}

} // namespace
