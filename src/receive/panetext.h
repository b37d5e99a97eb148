#pragma once

// PaneText: everything the read pane shows since it was last cleared, kept compact, and the
// exact record of the bytes received meanwhile.
// Received bytes go into the record once (one byte each) and are shown by pieces that refer to
// them: as themselves in the ASCII view, or as their digits in a digit view, turned into
// characters only when read, so a capture costs about one byte per received byte in any view.
// Text that is not a copy of received bytes (time stamps, decoded text, padding) is kept apart,
// one byte per character while its codes are below 256, else two. Each piece carries a text
// attribute (colours and styles; the default for plain text). Whatever is read back (one
// character, a range, or by searching) is exactly what was appended and shown, with the later
// changes of the last line (overwrite, truncate) applied; the record of received bytes is never
// changed but by clear().

#include "receive/readview.h"
#include "receive/textattr.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <vector>

class TextMatcher;

class PaneText {
public:
    PaneText();
    ~PaneText();
    PaneText(const PaneText&) = delete;
    PaneText& operator=(const PaneText&) = delete;

    // The length in characters.
    qsizetype size() const { return m_size; }

    // Appends `text`, which is not a copy of received bytes, drawn with `attr`.
    void appendText(QStringView text, TextAttr attr = {});
    // Records `bytes` (one character per byte read) and shows them as `view` shows them: the
    // characters themselves in the ASCII view, else each one's digits and a space. A code above
    // 255 cannot come from a port; should one come, it is kept as its rendered text.
    void appendBytes(QStringView bytes, ReadView view);
    void clear();

    // ---- The record of received bytes
    // Adds `bytes` (one character per byte; a code above 255 keeps its low byte) to the record
    // without showing them, and returns the record offset of the first.
    qsizetype recordBytes(QStringView bytes);
    qsizetype recordSize() const { return m_raw.size; }
    // Copies the recorded bytes [from, from + n) to `out`.
    void copyRecord(qsizetype from, qsizetype n, char* out) const;
    QByteArray record(qsizetype from, qsizetype to) const;

    // Shows the recorded bytes [raw, raw + n) at the end: as characters (ASCII, drawn with
    // `attr`), as digits, or with `dump` as rows of offsets, values and characters (digit views
    // only). Returns the first position whose text changed: the old size, or for a dump that
    // goes on in its last row, that row's start.
    qsizetype showRecorded(qsizetype raw, qsizetype n, ReadView view, bool dump = false,
                           TextAttr attr = {});
    // Appends `text`, the recorded bytes from `raw` on (one character per byte) when `raw` is
    // not negative, else text of its own.
    void appendFrom(QStringView text, qsizetype raw, TextAttr attr);

    // ---- Changes of the last line (terminal rendering)
    // Drops the characters from `pos` on (a position in text or at a digit's boundary).
    void truncate(qsizetype pos);
    // Replaces [pos, pos + text.size()), inside the text, with `text` (`raw` as for appendFrom).
    void overwrite(qsizetype pos, QStringView text, qsizetype raw, TextAttr attr);

    // ---- Reading
    char16_t at(qsizetype i) const;
    // Appends the characters [from, to) to `out`.
    void appendTo(QString& out, qsizetype from, qsizetype to) const;
    QString mid(qsizetype from, qsizetype to) const;
    // Whether any character has other than the default attribute.
    bool hasAttributes() const { return m_attrs.size() > 1; }
    TextAttr attrAt(qsizetype pos) const;
    // Where the run of one attribute that holds `pos` ends, at most at `limit`.
    qsizetype attrRunEnd(qsizetype pos, qsizetype limit) const;

    // Searching never builds the whole text: it goes through it a window at a time.
    // The first start in [from, limit) of a match, or -1.
    qsizetype indexOf(const TextMatcher& m, qsizetype from, qsizetype limit) const;
    // The last start in [from, limit) of a match, or -1.
    qsizetype lastIndexOf(const TextMatcher& m, qsizetype from, qsizetype limit) const;
    // Counts the matches starting in [from, limit) that do not overlap each other, from left to
    // right. `resume`, when given, gets where counting must go on after them: past `limit`, or
    // for a limit at the end, where counting goes on once more text is appended.
    qsizetype count(const TextMatcher& m, qsizetype from, qsizetype limit,
                    qsizetype* resume = nullptr) const;
    // The start of the `k`th (from 1) of the matches `count` would count in [from, limit); -1
    // when there are fewer.
    qsizetype nthMatch(const TextMatcher& m, qsizetype from, qsizetype limit, qsizetype k) const;

    // The memory the text and the record hold, in bytes.
    qsizetype memoryUsed() const;

private:
    // Narrow and Wide pieces hold text of their own; the others refer to the record.
    enum class Kind : quint8 {
        Narrow,
        Wide,
        Received,
        Hex,
        Dec,
        Oct,
        Bin,
        DumpHex,
        DumpDec,
        DumpOct,
        DumpBin
    };
    // A run of text of one kind and attribute. Its bytes lie in one chunk of its store (a dump
    // piece's may cross chunks); how many follows from its length and kind. Packed into 12
    // bytes, since a coloured capture has a piece or two per line: 40 bits of text position and
    // of data offset (a terabyte each), 4 of kind, 12 of attribute.
    struct Piece {
        quint32 w[3];
        static Piece make(qsizetype text, qsizetype data, Kind kind, quint16 attr) {
            Piece p;
            p.w[0] = quint32(text);
            p.w[1] = quint32(quint64(text) >> 32 & 0xFF) | quint32(data & 0xFFFFFF) << 8;
            p.w[2] = quint32(quint64(data) >> 24 & 0xFFFF) | quint32(kind) << 16 |
                     quint32(attr & 0xFFF) << 20;
            return p;
        }
        qsizetype text() const { return qsizetype(w[0]) | qsizetype(w[1] & 0xFF) << 32; }
        qsizetype data() const { return qsizetype(w[1] >> 8) | qsizetype(w[2] & 0xFFFF) << 24; }
        Kind kind() const { return Kind(w[2] >> 16 & 0xF); }
        quint16 attr() const { return quint16(w[2] >> 20); }
    };
    // The pieces, in blocks mapped from the system like the text's chunks: no copying as they
    // grow, and none of the heap's fragments left among the short-lived buffers of a busy line.
    class PieceList {
    public:
        size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        const Piece& operator[](size_t i) const { return block(i)[i & kMask]; }
        const Piece& back() const { return (*this)[m_size - 1]; }
        void push_back(const Piece& piece);
        void pop_back() { --m_size; }
        void truncate(size_t count) { m_size = std::min(m_size, count); }
        void clear();
        qsizetype memoryUsed() const;

    private:
        static constexpr int kBits = 16;
        static constexpr size_t kMask = (size_t(1) << kBits) - 1;
        const Piece* block(size_t i) const { return m_blocks[i >> kBits].get(); }
        struct BlockRelease {
            void operator()(Piece* block) const;
        };
        std::vector<std::unique_ptr<Piece, BlockRelease>> m_blocks;
        size_t m_size = 0;
    };
    struct ChunkRelease {
        void operator()(uchar* chunk) const;
    };
    using Chunk = std::unique_ptr<uchar, ChunkRelease>;
    // Bytes in chunks mapped from the system, appended to only.
    struct Store {
        std::vector<Chunk> chunks;
        qsizetype size = 0;
        uchar* at(qsizetype offset) const;
        // Room left in the current chunk.
        qsizetype room() const;
        void newChunk();
        void clear();
    };
    struct Window;
    struct DumpShape;

    static bool ownsData(Kind kind) { return kind == Kind::Narrow || kind == Kind::Wide; }
    static bool isDigits(Kind kind) { return kind >= Kind::Hex && kind <= Kind::Bin; }
    static bool isDump(Kind kind) { return kind >= Kind::DumpHex; }
    static Kind digitKind(ReadView view);
    static Kind dumpKind(ReadView view);

    quint16 attrIndex(TextAttr attr);
    void appendOwn(QStringView text, quint16 attr);
    void appendOwnUnits(Kind kind, const char16_t* src, qsizetype n, quint16 attr);
    void showReceived(qsizetype raw, qsizetype n, quint16 attr);
    void showDigits(Kind kind, qsizetype raw, qsizetype n);
    qsizetype showDump(Kind kind, qsizetype raw, qsizetype n);
    // Adds a piece at the end covering `chars` characters from `data`, joined to the last one
    // when it goes on from it.
    void pushPiece(Kind kind, qsizetype data, qsizetype chars, quint16 attr);

    size_t pieceAt(qsizetype pos) const;
    qsizetype pieceEnd(size_t index) const;
    qsizetype pieceBytes(size_t index) const;
    const Store& storeOf(Kind kind) const { return ownsData(kind) ? m_own : m_raw; }
    const uchar* dataOf(const Piece& piece) const;
    // The byte of a digit piece that renders character `local` of it, and which of its
    // characters that is.
    void locate(const Piece& piece, qsizetype local, qsizetype& byte, int& within) const;
    DumpShape dumpShape(const Piece& piece) const;
    // Writes the characters [from, to) of a piece of codes below 256 to `out`; returns the end.
    uchar* renderNarrow(size_t index, qsizetype from, qsizetype to, uchar* out) const;
    uchar* renderDump(size_t index, qsizetype from, qsizetype to, uchar* out) const;
    // Fills `window` with the characters [from, to).
    void gather(Window& window, qsizetype from, qsizetype to) const;
    template <class Found>
    void scan(const TextMatcher& m, qsizetype from, qsizetype limit, Found found) const;

    Store m_own;
    Store m_raw;
    PieceList m_pieces;
    qsizetype m_size = 0;
    std::vector<TextAttr> m_attrs{TextAttr{}};
    std::unordered_map<quint64, quint16> m_attrIndex;
};
