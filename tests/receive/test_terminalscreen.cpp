/*
 * Tests TerminalScreen, which reads text mixed with terminal control sequences and draws it into a
 * TerminalTarget through append, overwrite, truncate and line notifications. RecordingTarget plays
 * the pane: it keeps the text with one attribute per character and writes "[T] " at each
 * lineStarting. As the calls come, it checks that edits stay in the current line, that lines start
 * and end in turn, and that raw offsets point at the fed characters. feedCut and expectShown feed
 * the same input whole, cut once at every point and one character at a time, and demand identical
 * runs and final attribute. This proves that the screen's state carries over correctly between
 * feed calls.
 */
#include "receive/terminalscreen.h"

#include "support/qtprinters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

// Readable failures for attributes and runs.
inline void PrintTo(const TextAttr& a, std::ostream* os) {
    *os << std::hex << "{fg " << a.fg << " bg " << a.bg << " flags " << int(a.flags) << "}"
        << std::dec;
}

namespace {

// A stretch of shown text drawn with one attribute.
struct Span {
    QString text;
    // Value-initialised, so a span written as {"[T] "} means default colours and no styles, which
    // is also what the prefix characters carry.
    TextAttr attr{};
    friend bool operator==(const Span&, const Span&) = default;
};

void PrintTo(const Span& r, std::ostream* os) {
    *os << "\n  ";
    ::PrintTo(r.text, os);
    *os << " ";
    ::PrintTo(r.attr, os);
}

// Shorthand for a table-colour value, e.g. ix(1) for what ESC[31m sets.
constexpr quint32 ix(int n) {
    return TextAttr::indexed(n);
}
// Only foreground and flags are set; the background stays the default, matching sequences that
// touch only the foreground.
TextAttr fg(quint32 color, quint8 flags = 0) {
    TextAttr a;
    a.fg = color;
    a.flags = flags;
    return a;
}
// Background plus an optional foreground and no flags. For example, ESC[97m then ESC[100m leaves
// bg(ix(8), ix(15)).
TextAttr bg(quint32 color, quint32 fore = TextAttr::kDefaultColor) {
    TextAttr a;
    a.fg = fore;
    a.bg = color;
    return a;
}
TextAttr styled(quint8 flags) {
    return fg(TextAttr::kDefaultColor, flags);
}

// A literal whole, character 0 included.
template <size_t N> QByteArray raw(const char (&text)[N]) {
    // N counts the array's terminator, so N - 1 keeps every character, including embedded NULs
    // that a C-string constructor would stop at; raw("a\0b") has length 3.
    return QByteArray(text, N - 1);
}

// The pane as the screen sees it: a string and one attribute per character. Each line gets the
// prefix "[T] " when it starts, as the pane's time stamps would. It checks every promise the
// screen makes to its target as the calls come.
class RecordingTarget : public TerminalTarget {
public:
    // `received`: the characters fed, one per byte, which raw offsets must point into; a null
    // string for decoded text, which has no offsets.
    explicit RecordingTarget(QString received = QString()) : m_received(std::move(received)) {}

    // Holds the prefixes and any other text as well as what the screen drew; attrs always has the
    // same length.
    QString text;
    std::vector<TextAttr> attrs;
    // feedCut compares this count with the number of LFs in text, so each break must end exactly
    // one line.
    int linesEnded = 0;

    // Text appended by someone else, such as another view.
    void appendOther(const QString& other) {
        text += other;
        attrs.resize(text.size());
        // Everything up to here becomes fixed and the line counts as closed, so the screen may
        // only go on after a new lineStarting.
        m_editableFrom = text.size();
        m_lineOpen = false;
    }
    void clear() {
        text.clear();
        attrs.clear();
        m_editableFrom = 0;
        m_lineOpen = false;
    }
    std::vector<Span> runs() const {
        std::vector<Span> out;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // Neighbouring characters with equal attributes merge, so the default-coloured "[T] "
            // joins default text after it.
            if (out.empty() || !(out.back().attr == attrs[i]))
                out.push_back({QString(), attrs[i]});
            out.back().text += text[i];
        }
        return out;
    }

    // Reports the full length including prefixes and other text, so every position the screen
    // passes is in the target's coordinates.
    qsizetype size() const override { return text.size(); }
    void append(QStringView t, qsizetype raw, TextAttr attr) override {
        EXPECT_FALSE(t.isEmpty());
        checkRaw(t, raw);
        // A line break may only arrive inside a line that was started.
        if (t.contains(u'\n')) {
            EXPECT_TRUE(m_lineOpen) << "a line break of a line that did not start";
        }
        text += t;
        attrs.insert(attrs.end(), t.size(), attr);
    }
    void overwrite(qsizetype pos, QStringView t, qsizetype raw, TextAttr attr) override {
        EXPECT_FALSE(t.isEmpty());
        // The editable start lies just after the current line's prefix; anything earlier belongs
        // to finished lines or other text.
        EXPECT_GE(pos, m_editableFrom) << "overwrote what is not the current line";
        // ASSERT returns from the method, so the replace below never runs past the end.
        ASSERT_LE(pos + t.size(), text.size());
        checkRaw(t, raw);
        text.replace(pos, t.size(), t.toString());
        std::fill(attrs.begin() + pos, attrs.begin() + pos + t.size(), attr);
    }
    void truncate(qsizetype pos) override {
        EXPECT_GE(pos, m_editableFrom) << "cut what is not the current line";
        ASSERT_LE(pos, text.size());
        text.truncate(pos);
        attrs.resize(pos);
    }
    void lineStarting() override {
        EXPECT_FALSE(m_lineOpen) << "a line started twice";
        // The prefix gets default attributes from the resize below, and the editable start moves
        // past it.
        text += u"[T] ";
        attrs.resize(text.size());
        m_editableFrom = text.size();
        m_lineOpen = true;
    }
    void lineEnded() override {
        EXPECT_TRUE(m_lineOpen);
        // The break must already be in the text when the end is announced, so the screen appends
        // it before calling lineEnded.
        EXPECT_TRUE(text.endsWith(u'\n'));
        m_lineOpen = false;
        m_editableFrom = text.size();
        ++linesEnded;
    }

private:
    // Decoded input must pass -1 everywhere. Byte input may pass -1 only for blanks the screen
    // makes up, as ESC[1K does. Any other offset must match what was fed.
    void checkRaw(QStringView t, qsizetype raw) {
        if (m_received.isNull()) {
            EXPECT_EQ(raw, -1);
        } else if (raw < 0) {
            EXPECT_EQ(t.count(u' '), t.size()) << "only blanks have no received bytes";
        } else {
            ASSERT_LE(raw + t.size(), m_received.size());
            // With "abc" fed, appending "bc" at raw 1 compares m_received.mid(1, 2) with "bc".
            EXPECT_EQ(m_received.mid(raw, t.size()), t) << "at raw offset " << raw;
        }
    }

    QString m_received;
    qsizetype m_editableFrom = 0;
    bool m_lineOpen = false;
};

struct Result {
    std::vector<Span> runs;
    // The attribute the screen holds at the end, so a split that loses a pending attribute fails
    // even when no text follows it.
    TextAttr attr;
    friend bool operator==(const Result&, const Result&) = default;
};

void PrintTo(const Result& r, std::ostream* os) {
    *os << "runs:";
    for (const Span& span : r.runs)
        PrintTo(span, os);
    *os << "\n attr ";
    ::PrintTo(r.attr, os);
}

// Feeds `input` cut before each of `cuts` (ascending); raw offsets when `bytes` says the input
// is one character per byte.
Result feedCut(const QString& input, const std::vector<qsizetype>& cuts, bool bytes = true) {
    // With one character per byte, the input itself is what raw offsets index into.
    RecordingTarget target(bytes ? input : QString());
    TerminalScreen screen(target);
    qsizetype from = 0;
    // Runs one more time than there are cuts, with the last piece reaching the end. Input of
    // length 5 with cuts {2} feeds [0, 2) at offset 0, then [2, 5) at offset 2.
    for (qsizetype i = 0; i <= qsizetype(cuts.size()); ++i) {
        const qsizetype to = i < qsizetype(cuts.size()) ? cuts[i] : input.size();
        screen.feed(QStringView(input).sliced(from, to - from), bytes ? from : -1);
        from = to;
    }
    EXPECT_EQ(target.linesEnded, target.text.count(u'\n'));
    return {target.runs(), screen.attr()};
}

// The input fed whole must show `expected`, and fed in two pieces at every point and one
// character at a time it must show the same.
void expectShown(const QString& input, const std::vector<Span>& expected, bool bytes = true) {
    const Result whole = feedCut(input, {}, bytes);
    EXPECT_EQ(whole.runs, expected);
    std::vector<qsizetype> every;
    // Cuts run from 1 to size - 1, so no piece is empty. Gathered together, they also give the
    // one-character-at-a-time run below.
    for (qsizetype cut = 1; cut < input.size(); ++cut) {
        EXPECT_EQ(feedCut(input, {cut}, bytes), whole) << "cut at " << cut;
        every.push_back(cut);
    }
    EXPECT_EQ(feedCut(input, every, bytes), whole) << "one character at a time";
}

struct Case {
    const char* name;
    QByteArray bytes;
    std::vector<Span> runs;
};

void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Latin-1 maps each byte to one character, so raw offsets equal byte offsets, and 8-bit
        // bytes show as single characters.
        expectShown(QString::fromLatin1(c.bytes), c.runs);
    }
}

TEST(TerminalScreen, DrawsColoursAndStyles) {
    const TextAttr red = fg(ix(1));
    expectCases({
        {"base colours and their reset",
         "\x1b[31mr\x1b[39md\x1b[42mg\x1b[49md",
         {{"[T] "}, {"r", red}, {"d"}, {"g", bg(ix(2))}, {"d"}}},
        {"styles set and cleared one by one",
         "\x1b[1;2;3;4;7mA\x1b[22mB\x1b[23;24;25;27mC",
         {{"[T] "},
          {"A", styled(TextAttr::Bold | TextAttr::Dim | TextAttr::Italic | TextAttr::Underline |
                       TextAttr::Inverse)},
          {"B", styled(TextAttr::Italic | TextAttr::Underline | TextAttr::Inverse)},
          {"C"}}},
        {"bright colours",
         "\x1b[90mA\x1b[97mB\x1b[100mC\x1b[107;30mD",
         {{"[T] "},
          {"A", fg(ix(8))},
          {"B", fg(ix(15))},
          {"C", bg(ix(8), ix(15))},
          {"D", bg(ix(15), ix(0))}}},
        {"256 colours, ';' and ':' forms",
         "\x1b[38;5;208mA\x1b[48;5;17mB\x1b[38:5:9mC",
         {{"[T] "}, {"A", fg(ix(208))}, {"B", bg(ix(17), ix(208))}, {"C", bg(ix(17), ix(9))}}},
        {"RGB colours, with and without a colour space",
         "\x1b[38;2;255;128;0mA\x1b[0;48;2;1;2;3mB\x1b[0;38:2::10:20:30mC\x1b[0;48:2:4:5:6mD",
         {{"[T] "},
          {"A", fg(TextAttr::rgb(255, 128, 0))},
          {"B", bg(TextAttr::rgb(1, 2, 3))},
          {"C", fg(TextAttr::rgb(10, 20, 30))},
          {"D", bg(TextAttr::rgb(4, 5, 6))}}},
        {"an empty parameter is 0",
         "\x1b[1;31mA\x1b[mB\x1b[1;31mC\x1b[;mD\x1b[;1mE",
         {{"[T] "},
          {"A", fg(ix(1), TextAttr::Bold)},
          {"B"},
          {"C", fg(ix(1), TextAttr::Bold)},
          {"D"},
          {"E", styled(TextAttr::Bold)}}},
        {"0 amid a list resets only what came before it",
         "\x1b[1;31;0;32mA",
         {{"[T] "}, {"A", fg(ix(2))}}},
        {"a 38 or 48 without its numbers changes nothing and reads nothing beyond",
         "\x1b[31m\x1b[38;5mA\x1b[38;2;1;2mB\x1b[38;5;256mC\x1b[38;2;1;2;300mD\x1b[38mE"
         "\x1b[38;9;1mF\x1b[38:5mG\x1b[38:2:1:2mH\x1b[48;5mI",
         {{"[T] "}, {"ABCDEFGHI", red}}},
        {"numbers after a whole colour still count",
         "\x1b[38;5;1;1mA\x1b[0;48;2;1;2;3;4mB",
         {{"[T] "},
          {"A", fg(ix(1), TextAttr::Bold)},
          {"B",
           [] {
               // The 4 after the complete RGB colour is read as its own SGR number, which sets
               // underline.
               TextAttr a = bg(TextAttr::rgb(1, 2, 3));
               a.flags = TextAttr::Underline;
               return a;
           }()}}},
        {"unknown and oversized numbers are skipped",
         "\x1b[5;99999999999999999999;31;58;9mA",
         {{"[T] "}, {"A", red}}},
        {"underline off in the ':' form",
         "\x1b[4mA\x1b[4:0mB\x1b[4:3mC",
         {{"[T] "}, {"A", styled(TextAttr::Underline)}, {"B"}, {"C", styled(TextAttr::Underline)}}},
        {"private, intermediate and junk forms are not SGR",
         "\x1b[?31mA\x1b[31 mB\x1b[3?1mC\x1b[3 1mD",
         {{"[T] ABCD"}}},
        {"the attribute lasts across lines",
         "\x1b[32ma\r\nb",
         {{"[T] "}, {"a", fg(ix(2))}, {"\r\n[T] "}, {"b", fg(ix(2))}}},
        {"overwritten characters take the new attribute",
         "\x1b[31mabc\r\x1b[32mX",
         {{"[T] "}, {"X", fg(ix(2))}, {"bc", red}}},
    });
}

TEST(TerminalScreen, EditsTheLastLine) {
    expectCases({
        {"CR: later text overwrites", "abcdef\rXY", {{"[T] XYcdef"}}},
        {"progress on one line",
         "flash: 10%\rflash: 55%\rflash: 100%\r\n",
         {{"[T] flash: 100%\r\n"}}},
        {"a shorter overwrite leaves the tail", "100%\r5%", {{"[T] 5%0%"}}},
        {"ESC[K and ESC[0K cut at the cursor", "abcdef\rxy\x1b[Kz\rabcdef\rx\x1b[0K", {{"[T] x"}}},
        {"ESC[K after CR empties the line", "abcdef\r\x1b[K", {{"[T] "}}},
        {"ESC[K at the end changes nothing", "abc\x1b[K", {{"[T] abc"}}},
        {"ESC[1K blanks up to the cursor inclusive", "abcdef\b\b\b\x1b[1K", {{"[T]     ef"}}},
        {"ESC[1K at the end blanks the line", "abc\x1b[1K", {{"[T]    "}}},
        {"ESC[2K empties the line, later text keeps its column",
         "abcdef\b\b\b\x1b[2Kxy",
         {{"[T]    xy"}}},
        {"ESC[2K then CR", "abc\x1b[2K\rxy", {{"[T] xy"}}},
        {"ESC[1J, [2J, [3J draw nothing", "ab\x1b[1Jcd\x1b[2J\x1b[3Je", {{"[T] abcde"}}},
        {"CR ESC[J redraws a prompt", "uart:~$ kernel\r\x1b[Juart:~$ kern", {{"[T] uart:~$ kern"}}},
        {"BS moves back without erasing", "abc\b\bX", {{"[T] aXc"}}},
        {"BS stops at the line start", "\b\bab\b\b\b\bc", {{"[T] cb"}}},
        {"BS after CR stays at the start", "ab\r\bc", {{"[T] cb"}}},
        {"CR LF is kept as a pair", "a\r\nb", {{"[T] a\r\n[T] b"}}},
        {"a lone LF", "a\nb", {{"[T] a\n[T] b"}}},
        {"an empty line still starts", "a\n\nb\r\n\r\n", {{"[T] a\n[T] \n[T] b\r\n[T] \r\n"}}},
        {"no line starts before its content", "a\r\n", {{"[T] a\r\n"}}},
        {"only the CR just before the LF pairs",
         raw("a\r\0\nb\r\x1b[K\nc\r\r\n"),
         {{"[T] a\n[T] \n[T] c\r\n"}}},
        {"the break goes at the end whatever the cursor", "abcdef\rXY\n", {{"[T] XYcdef\n"}}},
        {"a break after an erase is not padded", "abc\x1b[2K\n", {{"[T] \n"}}},
    });
}

TEST(TerminalScreen, ConsumesOtherSequences) {
    // 4096 characters fill an OSC or DCS exactly to its bound; one more turns the rest into text.
    const QByteArray x4096(4096, 'x');
    // The second CSI case adds one ';' to this run, which pushes the sequence past its bound, so
    // "1mX" spills out as text.
    const QByteArray semicolons62(62, ';');
    expectCases({
        {"OSC ended by BEL", "\x1b]0;title\x07text", {{"[T] text"}}},
        {"OSC ended by ST", "\x1b]2;title\x1b\\text", {{"[T] text"}}},
        {"line ends inside an OSC are part of it",
         "\x1b]0;a\r\nb\x07"
         "c",
         {{"[T] c"}}},
        {"private and other CSIs",
         "\x1b[?2004htext\x1b[?2004l\x1b[>0;1c\x1b[ q\x1b[6n\x1b[2;5H!",
         {{"[T] text!"}}},
        {"a private K erases nothing", "abc\x1b[?1K", {{"[T] abc"}}},
        {"DCS, which BEL does not end",
         "\x1bPq#0;2;0;0;0\x1b\\a\x1bPb\x07"
         "c\x1b\\d",
         {{"[T] ad"}}},
        {"SOS, PM and APC",
         "\x1bXs\x1b\\a\x1b^p\x1b\\b\x1b_x\x1b\\"
         "c",
         {{"[T] abc"}}},
        {"two-byte and intermediate ESC sequences",
         "\x1b(Ba\x1b"
         "7b\x1b"
         "8c\x1b=d\x1b>e\x1bMf\x1b#8g\x1b(0h\x1b\x7f"
         "7i",
         {{"[T] abcdefghi"}}},
        {"ESC inside a sequence starts another",
         "\x1b\x1b[31mx\x1b[31\x1b[32my\x1b]0;t\x1b[33mz",
         {{"[T] "}, {"x", fg(ix(1))}, {"y", fg(ix(2))}, {"z", fg(ix(3))}}},
        {"NUL and BEL draw nothing",
         raw("a\0b\x07"
             "c"),
         {{"[T] abc"}}},
        {"other controls, DEL and 8-bit codes are text, C1 introduces nothing",
         "\x01\t\x7f\x80\x9b"
         "31m\xff",
         {{QString::fromLatin1("[T] \x01\t\x7f\x80\x9b"
                               "31m\xff")}}},
        {"an 8-bit code ends a sequence and shows",
         "\x1b\xe9x\x1b[3\xe9"
         "1m\x1b]0;t\xe9\x07y",
         {{QString::fromLatin1("[T] \xe9x\xe9"
                               "1my")}}},
        {"CR, LF and BS inside a CSI act and the CSI goes on",
         "ab\x1b[3\r1mX\n\x1b[3\n2mb\x1b[\b"
         "33mc",
         {{"[T] "}, {"X", fg(ix(1))}, {"b\n[T] \n[T] "}, {"c", fg(ix(3))}}},
        {"a CR LF split by a CSI still pairs", "a\x1b[\r\nmb", {{"[T] a\r\n[T] b"}}},
        {"other controls inside a CSI show", "a\x1b[\t31mb", {{"[T] a\t"}, {"b", fg(ix(1))}}},
        {"CAN and SUB abort",
         "\x1b[31\x18mx\x1b]0;ti\x1atle\x1bPab\x18"
         "cd",
         {{"[T] mxtlecd"}}},
        {"an OSC of 4096 characters ends normally",
         "\x1b]" + x4096 +
             "\x07"
             "ab",
         {{"[T] ab"}}},
        {"the 4097th character of an OSC is text", "\x1b]" + x4096 + "yab", {{"[T] yab"}}},
        {"the 4097th character of a DCS is text", "\x1bP" + x4096 + "y\x1b\\", {{"[T] y"}}},
        {"a CSI of 64 characters acts",
         "\x1b[" + semicolons62 + "31mX",
         {{"[T] "}, {"X", fg(ix(1))}}},
        {"the 65th character of a CSI is text", "\x1b[;" + semicolons62 + "31mX", {{"[T] 1mX"}}},
        {"intermediates are bounded too", "\x1b" + QByteArray(64, '(') + "(B", {{"[T] (B"}}},
    });
}

TEST(TerminalScreen, ShowsBoardLogs) {
    // The bash prompt sets these with "01;32" and "01;34"; the leading zero still reads as bold.
    const TextAttr blueBold = fg(ix(4), TextAttr::Bold);
    const TextAttr greenBold = fg(ix(2), TextAttr::Bold);
    expectCases({
        {"Zephyr log line",
         "\x1b[1;32m[00:00:01.234,000] <inf> main: hello\x1b[0m\r\n",
         {{"[T] "}, {"[00:00:01.234,000] <inf> main: hello", greenBold}, {"\r\n"}}},
        {"ESP-IDF warning",
         "\x1b[0;33mW (312) wifi: 23.5 C\x1b[0m\r\n",
         {{"[T] "}, {"W (312) wifi: 23.5 C", fg(ix(3))}, {"\r\n"}}},
        {"bash prompt, a command and its output",
         "\x1b]0;user@host: ~\x07\x1b[?2004h\x1b[01;32muser@host\x1b[00m:\x1b[01;34m~\x1b[00m$ "
         "ls\r\n\x1b[?2004l\rfile.txt\r\n",
         {{"[T] "},
          {"user@host", greenBold},
          {":"},
          {"~", blueBold},
          {"$ ls\r\n[T] file.txt\r\n"}}},
        {"Zephyr shell redrawing its prompt",
         "\r\n\x1b[1;32muart:~$ \x1b[mkernel ver\r\x1b[J\x1b[1;32muart:~$ \x1b[mkernel version",
         {{"[T] \r\n[T] "}, {"uart:~$ ", greenBold}, {"kernel version"}}},
        {"U-Boot counting down",
         "Hit any key to stop autoboot:  3 \b\b\b 2 \b\b\b 1 \b\b\b 0 \n",
         {{"[T] Hit any key to stop autoboot:  0 \n"}}},
        {"systemd status",
         "[\x1b[0;32m  OK  \x1b[0m] Started Journal Service.\r\n",
         {{"[T] ["}, {"  OK  ", fg(ix(2))}, {"] Started Journal Service.\r\n"}}},
    });
}

// Passing bytes = false gives the target a null received string, so every call must carry -1 as
// its raw offset.
TEST(TerminalScreen, DecodedTextHasNoOffsets) {
    // UTF-8 decoded before it comes: more than one byte a character, so no raw offsets, and
    // only the order of characters tells a CR LF pair.
    expectShown(
        QStringLiteral("\x1b[31m→ 25 °C\x1b[0m 😀\r\nab\rü\n"),
        {{"[T] "}, {QStringLiteral("→ 25 °C"), fg(ix(1))}, {QStringLiteral(" 😀\r\n[T] üb\n")}},
        false);
}

TEST(TerminalScreen, ResetForgetsEverything) {
    RecordingTarget target;
    TerminalScreen screen(target);
    // Left over: an attribute, and a CR or a sequence begun.
    for (const char16_t* before : {u"x\x1b[31mab\r", u"x\x1b[31mab\x1b[3"}) {
        SCOPED_TRACE(QString::fromUtf16(before).toStdString());
        // The target was built without received text, so offsets must be -1 here too.
        screen.feed(before, -1);
        // Clearing first makes runs() show only what the screen draws after the reset.
        target.clear();
        screen.reset();
        EXPECT_EQ(screen.attr(), TextAttr{});
        // After the reset, the LF has no CR to pair with, and "2m" does not complete the cut
        // "ESC[3", so it shows as text.
        screen.feed(u"\n2mc", -1);
        EXPECT_EQ(target.runs(), (std::vector<Span>{{"[T] \n[T] 2mc"}}));
        target.clear();
        // Resets again so the next case starts from the same state as the first.
        screen.reset();
    }
}

TEST(TerminalScreen, RestartLineStartsAfterOtherText) {
    RecordingTarget target;
    TerminalScreen screen(target);
    screen.feed(u"abc\x1b[3", -1);
    // The other text closes the screen's open line inside the target.
    target.appendOther(QStringLiteral("<41 42>"));
    // Tells the screen its line was ended from outside, so its next output starts a fresh line
    // with its own prefix.
    screen.restartLine();
    // CR goes to the new line's start, not back into "abc"; the cut sequence stays whole.
    screen.feed(u"1m\rZ\r", -1);
    target.appendOther(QStringLiteral("<0D>"));
    screen.restartLine();
    // Text came between the CR and the LF: no pair.
    screen.feed(u"\n", -1);
    EXPECT_EQ(target.runs(),
              (std::vector<Span>{{"[T] abc<41 42>[T] "}, {"Z", fg(ix(1))}, {"<0D>[T] \n"}}));
}

} // namespace
