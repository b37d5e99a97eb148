/*
 * Holds the read pane's text as a list of pieces that point at bytes instead of holding
 * characters. Two mapped stores hold those bytes: m_own for text the pane adds itself (one byte
 * per character, or two for characters from 256 up) and m_raw for received bytes. Each piece keeps
 * only the text position where it starts, its kind, attribute and data offset, so its length is
 * the next piece's start, or m_size for the last. Digit and dump pieces keep just bytes and render
 * their characters from per-view tables whenever they are read. Reading finds a piece with
 * pieceAt() and renders through renderNarrow() or renderDump(). Searching runs a TextMatcher over
 * rendered windows in scan().
 */
#include "receive/panetext.h"

#include "receive/bytecodecs.h"
#include "receive/textmatcher.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace {

// Chunks are mapped from the system rather than taken from the heap: they live as long as the
// capture, and heap blocks of that lifetime among the short-lived buffers of a busy line would
// keep the heap from giving those back. Only the pages written to take memory.
constexpr int kChunkBits = 20;
// 1 MiB chunks: an offset's high bits pick the chunk and its low 20 bits the byte in it, so offset
// 1048577 is byte 1 of chunk 1.
constexpr qsizetype kChunkSize = qsizetype(1) << kChunkBits;
constexpr qsizetype kChunkMask = kChunkSize - 1;
// A digit piece holds at most this many bytes, so finding a character inside one whose
// renderings differ in width is a short walk; a dump piece too, a whole number of rows.
constexpr qsizetype kMaxDigitBytes = 4096;
// A search looks at this many starts at a time.
constexpr qsizetype kSearchWindow = qsizetype(1) << 16;
// Attributes past this many distinct ones are drawn as the default.
constexpr size_t kMaxAttrs = 0xFFF;

// One byte's rendering in a digit view: its digits and the space after them.
struct Rendering {
    // Room for the longest rendering; showDigits() counts 3 characters a byte for hex and 9 for
    // binary.
    std::array<char, 10> chars{};
    quint8 size = 0;
};
using RenderTable = std::array<Rendering, 256>;

// Taken from the line renderers themselves, so the pane cannot show other digits than they do.
// In a dump every value takes the width of the widest, aligned right.
RenderTable makeTable(QString (*line)(QStringView), bool aligned) {
    // Renders each byte value as a one-character line. In a dump, rightJustified() pads it with
    // spaces on the left to the width of 0xFF's rendering.
    RenderTable table;
    for (int b = 0; b < 256; ++b) {
        const QChar c(b);
        QString text = line(QStringView(&c, 1));
        if (aligned) {
            const QString widest = line(QStringView(u"\u00FF", 1));
            text = text.rightJustified(widest.size());
        }
        Rendering& r = table[size_t(b)];
        r.size = quint8(text.size());
        for (qsizetype i = 0; i < text.size(); ++i)
            r.chars[size_t(i)] = char(text[i].unicode());
    }
    return table;
}

} // namespace

// A search window's characters: one byte each when no wide piece overlaps the range, otherwise
// UTF-16 units.
struct PaneText::Window {
    bool wide = false;
    std::vector<uchar> narrow;
    std::vector<char16_t> chars;
};

// The rows of a dump piece: an offset, the values (missing ones as spaces) and the bytes as
// characters, each row ending with a line break. Only the last row may be short; it is as wide
// as its characters, so a row gets longer when bytes come.
struct PaneText::DumpShape {
    int offsetDigits;
    int perRow;
    int valueWidth;
    qsizetype fixed; // a row's width without its characters
    qsizetype rowWidth() const { return fixed + perRow; }
    // With 16 hex values a row and 8 offset digits, fixed is 60 and a row 76, so 20 bytes take 76
    // + 60 + 4 = 140 characters.
    qsizetype length(qsizetype bytes) const {
        const qsizetype rest = bytes % perRow;
        return bytes / perRow * rowWidth() + (rest ? fixed + rest : 0);
    }
    // The inverse of length(): bytes(140) is 16 + (64 - 60) = 20, because a short row's rest is
    // always fixed plus its characters.
    qsizetype bytes(qsizetype length) const {
        const qsizetype rest = length % rowWidth();
        return length / rowWidth() * perRow + (rest ? rest - fixed : 0);
    }
};

namespace {

// Callers pass a Kind minus Kind::Hex or Kind::DumpHex, so 0 to 3 follow the order hex, dec, oct,
// bin. Only dec and oct have dump tables of their own. Every hex rendering is 3 characters wide
// and every binary one 9, so they are aligned already.
const RenderTable& tableFor(int kind, bool dump) {
    static const RenderTable hex = makeTable(HexLine, false);
    static const RenderTable dec = makeTable(DecLine, false);
    static const RenderTable oct = makeTable(OctLine, false);
    static const RenderTable bin = makeTable(BinLine, false);
    static const RenderTable decDump = makeTable(DecLine, true);
    static const RenderTable octDump = makeTable(OctLine, true);
    switch (kind) {
    case 0:
        return hex;
    case 1:
        return dump ? decDump : dec;
    case 2:
        return dump ? octDump : oct;
    default:
        return bin;
    }
}

} // namespace

void PaneText::ChunkRelease::operator()(uchar* chunk) const {
    ::munmap(chunk, size_t(kChunkSize));
}

// Offsets handed here never lead into a byte of a chunk the store has not mapped.
uchar* PaneText::Store::at(qsizetype offset) const {
    return chunks[size_t(offset >> kChunkBits)].get() + (offset & kChunkMask);
}

// The room left in the last chunk only, since newChunk() moves size to that chunk's start.
qsizetype PaneText::Store::room() const {
    return qsizetype(chunks.size()) * kChunkSize - size;
}

void PaneText::Store::newChunk() {
    // Its pages are taken at once: faulting them in one at a time as text arrives costs more than
    // the copying.
    void* p = ::mmap(nullptr, size_t(kChunkSize), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    // Any unused tail of the previous chunk is skipped, so text written after this starts at the
    // new chunk's first byte.
    size = qsizetype(chunks.size()) * kChunkSize;
    chunks.push_back(Chunk(static_cast<uchar*>(p)));
}

// Swapping with an empty vector also frees its capacity; each chunk is unmapped by ChunkRelease.
void PaneText::Store::clear() {
    std::vector<Chunk>().swap(chunks);
    size = 0;
}

void PaneText::PieceList::BlockRelease::operator()(Piece* block) const {
    ::munmap(block, (size_t(1) << kBits) * sizeof(Piece));
}

// Pieces live in mapped blocks that never move, so a reference to a piece stays valid across
// push_back(); only the block pointers are reallocated.
void PaneText::PieceList::push_back(const Piece& piece) {
    static_assert(sizeof(Piece) == 12, "a piece is packed into 12 bytes");
    // Every block is full, so a new one is mapped; unlike chunks, its pages are not populated up
    // front.
    if ((m_size >> kBits) == m_blocks.size()) {
        void* p = ::mmap(nullptr, (size_t(1) << kBits) * sizeof(Piece), PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        m_blocks.emplace_back(static_cast<Piece*>(p));
    }
    m_blocks[m_size >> kBits].get()[m_size & kMask] = piece;
    ++m_size;
}

void PaneText::PieceList::clear() {
    std::vector<std::unique_ptr<Piece, BlockRelease>>().swap(m_blocks);
    m_size = 0;
}

qsizetype PaneText::PieceList::memoryUsed() const {
    // Only the pages written to take memory.
    const qsizetype bytes = qsizetype(m_size * sizeof(Piece));
    // For example, 1000 pieces are 12000 bytes, counted as 12288: three whole pages.
    return (bytes + 4095) / 4096 * 4096 + qsizetype(m_blocks.capacity() * sizeof(void*));
}

PaneText::PaneText() = default;
PaneText::~PaneText() = default;

void PaneText::clear() {
    m_own.clear();
    m_raw.clear();
    m_pieces.clear();
    m_size = 0;
    // Leaves only the default attribute, at index 0, so attrAt() and attrRunEnd() skip lookups
    // until another attribute arrives.
    m_attrs.assign(1, TextAttr{});
    m_attrIndex.clear();
}

// Any view other than hex, dec or oct becomes binary; showRecorded() handles the ASCII view before
// it gets here.
PaneText::Kind PaneText::digitKind(ReadView view) {
    return view == ReadView::Hex   ? Kind::Hex
           : view == ReadView::Dec ? Kind::Dec
           : view == ReadView::Oct ? Kind::Oct
                                   : Kind::Bin;
}

PaneText::Kind PaneText::dumpKind(ReadView view) {
    // Relies on the dump kinds following the same order as the digit kinds.
    return Kind(quint8(digitKind(view)) - quint8(Kind::Hex) + quint8(Kind::DumpHex));
}

quint16 PaneText::attrIndex(TextAttr attr) {
    if (attr.isDefault())
        return 0;
    // Packs fg at bit 0, bg at bit 25 and flags at bit 50 into one key, so equal attributes share
    // one index.
    const quint64 key = quint64(attr.fg) | quint64(attr.bg) << 25 | quint64(attr.flags) << 50;
    const auto it = m_attrIndex.find(key);
    if (it != m_attrIndex.end())
        return it->second;
    if (m_attrs.size() >= kMaxAttrs)
        return 0;
    const quint16 index = quint16(m_attrs.size());
    m_attrs.push_back(attr);
    m_attrIndex.emplace(key, index);
    return index;
}

// ---- Appending

qsizetype PaneText::recordBytes(QStringView bytes) {
    // Keeps the low byte of each unit; appendBytes() passes only units below 256. Bytes may run
    // across chunks here, and the pieces that show them are split at chunk ends. Returns the
    // offset of the first byte.
    const qsizetype first = m_raw.size;
    const char16_t* p = bytes.utf16();
    qsizetype left = bytes.size();
    while (left > 0) {
        if (m_raw.room() == 0)
            m_raw.newChunk();
        const qsizetype take = std::min(left, m_raw.room());
        uchar* out = m_raw.at(m_raw.size);
        for (qsizetype i = 0; i < take; ++i)
            out[i] = uchar(p[i]);
        m_raw.size += take;
        p += take;
        left -= take;
    }
    return first;
}

void PaneText::copyRecord(qsizetype from, qsizetype n, char* out) const {
    while (n > 0) {
        // Copies at most up to the current chunk's end at a time: 10 bytes from offset 1048570 go
        // as 6 and then 4.
        const qsizetype take = std::min(n, kChunkSize - (from & kChunkMask));
        std::memcpy(out, m_raw.at(from), size_t(take));
        out += take;
        from += take;
        n -= take;
    }
}

QByteArray PaneText::record(qsizetype from, qsizetype to) const {
    // A range outside what was recorded gives an empty array rather than failing.
    from = std::clamp<qsizetype>(from, 0, m_raw.size);
    to = std::clamp<qsizetype>(to, from, m_raw.size);
    QByteArray out(to - from, Qt::Uninitialized);
    copyRecord(from, to - from, out.data());
    return out;
}

void PaneText::pushPiece(Kind kind, qsizetype data, qsizetype chars, quint16 attr) {
    // Empty pieces are never pushed, so no two pieces share a start and pieceAt() stays
    // unambiguous.
    if (chars <= 0)
        return;
    if (!m_pieces.empty()) {
        const Piece& last = m_pieces.back();
        const qsizetype lastBytes = pieceBytes(m_pieces.size() - 1);
        const qsizetype unit = kind == Kind::Wide ? 2 : 1;
        // A digit piece's characters are not one per byte, so only its start chunk is checked.
        const qsizetype bytes = isDigits(kind) ? 0 : chars * unit;
        const bool joins = last.kind() == kind && last.attr() == attr && !isDump(kind) &&
                           last.data() + lastBytes == data &&
                           (last.data() >> kChunkBits) == ((data + bytes) >> kChunkBits);
        // Joining only grows m_size: the last piece's length follows from it, so it grows too.
        if (joins) {
            m_size += chars;
            return;
        }
    }
    m_pieces.push_back(Piece::make(m_size, data, kind, attr));
    m_size += chars;
}

void PaneText::appendText(QStringView text, TextAttr attr) {
    appendOwn(text, attrIndex(attr));
}

void PaneText::appendOwn(QStringView text, quint16 attr) {
    const char16_t* p = text.utf16();
    qsizetype left = text.size();
    while (left > 0) {
        // Splits the text into runs stored one byte per character (below 256) and two bytes per
        // character: in "aé€b", "aé" is narrow, "€" wide and "b" narrow again.
        const bool wide = p[0] >= 256;
        qsizetype n = 1;
        while (n < left && (p[n] >= 256) == wide)
            ++n;
        appendOwnUnits(wide ? Kind::Wide : Kind::Narrow, p, n, attr);
        p += n;
        left -= n;
    }
}

void PaneText::appendOwnUnits(Kind kind, const char16_t* src, qsizetype n, quint16 attr) {
    const qsizetype unit = kind == Kind::Wide ? 2 : 1;
    while (n > 0) {
        if (unit == 2 && (m_own.size & 1)) // 16-bit characters start at an even offset
            ++m_own.size;
        // The room of the current chunk only: a piece's bytes never cross chunks.
        if (m_own.room() < unit)
            m_own.newChunk();
        // Takes what fits in this chunk; the rest goes on in a fresh chunk as a new piece.
        const qsizetype take = std::min(n, m_own.room() / unit);
        uchar* out = m_own.at(m_own.size);
        if (unit == 2) {
            std::memcpy(out, src, size_t(take) * 2);
        } else {
            for (qsizetype i = 0; i < take; ++i)
                out[i] = uchar(src[i]);
        }
        pushPiece(kind, m_own.size, take, attr);
        m_own.size += take * unit;
        src += take;
        n -= take;
    }
}

void PaneText::showReceived(qsizetype raw, qsizetype n, quint16 attr) {
    while (n > 0) {
        // A piece's bytes are read through one chunk pointer, so received text is split at each
        // raw chunk end.
        const qsizetype take = std::min(n, kChunkSize - (raw & kChunkMask));
        pushPiece(Kind::Received, raw, take, attr);
        raw += take;
        n -= take;
    }
}

void PaneText::showDigits(Kind kind, qsizetype raw, qsizetype n) {
    const RenderTable& table = tableFor(int(kind) - int(Kind::Hex), false);
    while (n > 0) {
        qsizetype take = std::min(n, kChunkSize - (raw & kChunkMask));
        const qsizetype held = !m_pieces.empty() && m_pieces.back().kind() == kind
                                   ? pieceBytes(m_pieces.size() - 1)
                                   : -1;
        // Joins the last piece of the same kind only when the bytes continue it in the same chunk
        // and it holds fewer than kMaxDigitBytes.
        const bool joins = held >= 0 && held < kMaxDigitBytes &&
                           m_pieces.back().data() + held == raw &&
                           (m_pieces.back().data() >> kChunkBits) == (raw >> kChunkBits);
        // If a hex piece holds 4000 bytes and 200 more arrive, 96 join it and the other 104 start
        // a new piece in the next pass.
        take = std::min(take, kMaxDigitBytes - (joins ? held : 0));
        qsizetype chars = 0;
        if (kind == Kind::Hex) {
            chars = 3 * take;
        } else if (kind == Kind::Bin) {
            chars = 9 * take;
        } else {
            // Dec and oct renderings differ in width, so their characters are summed from the
            // table.
            const uchar* d = m_raw.at(raw);
            for (qsizetype i = 0; i < take; ++i)
                chars += table[d[i]].size;
        }
        if (!joins) {
            m_pieces.push_back(Piece::make(m_size, raw, kind, 0));
        }
        m_size += chars;
        raw += take;
        n -= take;
    }
}

// Returns the first text position whose characters changed: the old end, or earlier when a short
// last row gets longer. Dump pieces are not split at chunk ends, because renderDump() reads their
// bytes with copyRecord().
qsizetype PaneText::showDump(Kind kind, qsizetype raw, qsizetype n) {
    qsizetype changed = m_size;
    while (n > 0) {
        const bool joins = !m_pieces.empty() && m_pieces.back().kind() == kind &&
                           m_pieces.back().data() + pieceBytes(m_pieces.size() - 1) == raw &&
                           pieceBytes(m_pieces.size() - 1) < kMaxDigitBytes;
        if (!joins) {
            m_pieces.push_back(Piece::make(m_size, raw, kind, 0));
        }
        const Piece& last = m_pieces.back();
        const DumpShape shape = dumpShape(last);
        const qsizetype held = joins ? pieceBytes(m_pieces.size() - 1) : 0;
        const qsizetype take = std::min(n, kMaxDigitBytes - held);
        // A short last row is drawn again, longer.
        if (held % shape.perRow)
            changed = std::min(changed, last.text() + held / shape.perRow * shape.rowWidth());
        // Set from the shape rather than added to, because the short last row grows where it
        // stands.
        m_size = last.text() + shape.length(held + take);
        raw += take;
        n -= take;
    }
    return changed;
}

// Runs of units below 256 are recorded as bytes and shown in `view`. Each other unit becomes own
// text, rendered by the line renderer.
void PaneText::appendBytes(QStringView bytes, ReadView view) {
    const char16_t* p = bytes.utf16();
    qsizetype left = bytes.size();
    while (left > 0) {
        qsizetype n = 0;
        while (n < left && p[n] < 256)
            ++n;
        if (n > 0)
            showRecorded(recordBytes(QStringView(p, n)), n, view);
        p += n;
        left -= n;
        if (left > 0) { // a code no byte has: keep what the line renderer makes of it
            const QStringView one(p, 1);
            appendText(ReadViewLine(one, view));
            ++p;
            --left;
        }
    }
}

qsizetype PaneText::showRecorded(qsizetype raw, qsizetype n, ReadView view, bool dump,
                                 TextAttr attr) {
    // Returns where the new text starts, or where a dump row grew from.
    const qsizetype from = m_size;
    if (n <= 0)
        return from;
    if (view == ReadView::Ascii) {
        showReceived(raw, n, attrIndex(attr));
        return from;
    }
    if (dump)
        return showDump(dumpKind(view), raw, n);
    showDigits(digitKind(view), raw, n);
    return from;
}

void PaneText::appendFrom(QStringView text, qsizetype raw, TextAttr attr) {
    // A non-negative `raw` means these characters are already recorded there, one byte each, so
    // they are shown from those bytes instead of being copied again.
    if (raw >= 0)
        showReceived(raw, text.size(), attrIndex(attr));
    else
        appendText(text, attr);
}

// ---- Changing the last line

void PaneText::truncate(qsizetype pos) {
    // Pieces starting at or after `pos` go. The piece holding `pos` stays and is shortened, since
    // its end follows m_size.
    pos = std::max<qsizetype>(pos, 0);
    if (pos >= m_size)
        return;
    const size_t index = pieceAt(pos);
    // A piece that would start exactly at `pos` would have nothing left, so it goes too.
    m_pieces.truncate(m_pieces[index].text() == pos ? index : index + 1);
    m_size = pos;
}

// `text` replaces the characters from `pos`. Whatever followed is put back after it; text that
// runs past the end makes the text longer.
void PaneText::overwrite(qsizetype pos, QStringView text, qsizetype raw, TextAttr attr) {
    pos = std::clamp<qsizetype>(pos, 0, m_size);
    const qsizetype end = std::min(m_size, pos + text.size());
    // What follows the overwritten characters is put back after them, referring to the same
    // bytes: nothing is copied.
    struct Rest {
        Kind restKind;
        qsizetype restData;
        qsizetype chars;
        quint16 restAttr;
    };
    QVarLengthArray<Rest, 16> rest;
    // Gathered before truncate() drops these pieces. For "abcdef" in one narrow piece at data 100,
    // overwrite(2, "XY") keeps {Narrow, 104, 2 characters} and ends as "abXYef".
    if (end < m_size) {
        for (size_t i = pieceAt(end); i < m_pieces.size(); ++i) {
            const Piece& piece = m_pieces[i];
            const qsizetype skip = std::max<qsizetype>(0, end - piece.text());
            const qsizetype unit = piece.kind() == Kind::Wide ? 2 : 1;
            rest.push_back({piece.kind(), piece.data() + skip * unit,
                            pieceEnd(i) - piece.text() - skip, piece.attr()});
        }
    }
    truncate(pos);
    appendFrom(text, raw, attr);
    for (const Rest& r : rest)
        pushPiece(r.restKind, r.restData, r.chars, r.restAttr);
}

// ---- Reading

size_t PaneText::pieceAt(qsizetype pos) const {
    // The last piece starting at or before `pos`.
    size_t low = 0, high = m_pieces.size();
    while (low < high) {
        const size_t mid = low + (high - low) / 2;
        if (m_pieces[mid].text() <= pos)
            low = mid + 1;
        else
            high = mid;
    }
    return low > 0 ? low - 1 : 0;
}

qsizetype PaneText::pieceEnd(size_t index) const {
    return index + 1 < m_pieces.size() ? m_pieces[index + 1].text() : m_size;
}

// Bytes are derived from the piece's character length, which comes from the next piece's start.
qsizetype PaneText::pieceBytes(size_t index) const {
    const Piece& piece = m_pieces[index];
    const qsizetype length = pieceEnd(index) - piece.text();
    switch (piece.kind()) {
    case Kind::Narrow:
    case Kind::Received:
        return length;
    case Kind::Wide:
        return length * 2;
    case Kind::Hex:
        return length / 3;
    case Kind::Bin:
        return length / 9;
    case Kind::Dec:
    // Walks renderings until their widths cover the length; a digit piece holds at most
    // kMaxDigitBytes, so the walk is short.
    case Kind::Oct: {
        const RenderTable& table = tableFor(int(piece.kind()) - int(Kind::Hex), false);
        const uchar* d = dataOf(piece);
        qsizetype bytes = 0;
        for (qsizetype chars = 0; chars < length; ++bytes)
            chars += table[d[bytes]].size;
        return bytes;
    }
    default:
        return dumpShape(piece).bytes(length);
    }
}

const uchar* PaneText::dataOf(const Piece& piece) const {
    return storeOf(piece.kind()).at(piece.data());
}

// Binary dumps show 8 values a row and the others 16. The offset width is chosen per piece, so all
// its rows share one shape.
PaneText::DumpShape PaneText::dumpShape(const Piece& piece) const {
    const int kind = int(piece.kind()) - int(Kind::DumpHex);
    const int perRow = piece.kind() == Kind::DumpBin ? 8 : 16;
    const int valueWidth = tableFor(kind, true)[0].size;
    // Offsets are hex, eight digits while they fit.
    const int offsetDigits = piece.data() + kMaxDigitBytes <= (qsizetype(1) << 32) ? 8 : 12;
    // "OFFSET  " values " " characters LF
    return {offsetDigits, perRow, valueWidth, offsetDigits + 2 + perRow * valueWidth + 1 + 1};
}

// Maps a character offset in a digit piece to a byte and a position in that byte's rendering: hex
// offset 7 is byte 2, character 1.
void PaneText::locate(const Piece& piece, qsizetype local, qsizetype& byte, int& within) const {
    if (piece.kind() == Kind::Hex || piece.kind() == Kind::Bin) {
        const int width = piece.kind() == Kind::Hex ? 3 : 9;
        byte = local / width;
        within = int(local % width);
        return;
    }
    const RenderTable& table = tableFor(int(piece.kind()) - int(Kind::Hex), false);
    const uchar* d = dataOf(piece);
    qsizetype at = 0;
    for (byte = 0;; ++byte) {
        const int w = table[d[byte]].size;
        if (local < at + w) {
            within = int(local - at);
            return;
        }
        at += w;
    }
}

// Expects a position inside the text. A dump character is rendered alone into a one-byte buffer.
char16_t PaneText::at(qsizetype i) const {
    const size_t index = pieceAt(i);
    const Piece& piece = m_pieces[index];
    const qsizetype local = i - piece.text();
    switch (piece.kind()) {
    case Kind::Narrow:
    case Kind::Received:
        return dataOf(piece)[local];
    case Kind::Wide:
        return reinterpret_cast<const char16_t*>(dataOf(piece))[local];
    case Kind::DumpHex:
    case Kind::DumpDec:
    case Kind::DumpOct:
    case Kind::DumpBin: {
        uchar c = 0;
        renderDump(index, i, i + 1, &c);
        return c;
    }
    default: {
        qsizetype byte = 0;
        int within = 0;
        locate(piece, local, byte, within);
        const RenderTable& table = tableFor(int(piece.kind()) - int(Kind::Hex), false);
        return char16_t(uchar(table[dataOf(piece)[byte]].chars[size_t(within)]));
    }
    }
}

// Builds each touched row in full and copies only the part inside [from, to). A row 76 wide asked
// for characters 80 to 90 gives row 1, copied from 4 to 14.
uchar* PaneText::renderDump(size_t index, qsizetype from, qsizetype to, uchar* out) const {
    const Piece& piece = m_pieces[index];
    const DumpShape shape = dumpShape(piece);
    const RenderTable& table = tableFor(int(piece.kind()) - int(Kind::DumpHex), true);
    const qsizetype bytes = pieceBytes(index);
    static constexpr char kDigits[] = "0123456789ABCDEF";
    uchar row[256];
    qsizetype local = from - piece.text();
    const qsizetype stop = to - piece.text();
    while (local < stop) {
        const qsizetype r = local / shape.rowWidth();
        const qsizetype first = r * shape.perRow;
        // Only the piece's last row can hold fewer values; missing ones become spaces, and the
        // character column gets shorter.
        const qsizetype count = std::min<qsizetype>(shape.perRow, bytes - first);
        uchar values[16];
        copyRecord(piece.data() + first, count, reinterpret_cast<char*>(values));
        uchar* p = row;
        const qsizetype offset = piece.data() + first;
        for (int d = shape.offsetDigits - 1; d >= 0; --d)
            *p++ = uchar(kDigits[(offset >> (4 * d)) & 0xF]);
        *p++ = ' ';
        *p++ = ' ';
        for (int v = 0; v < shape.perRow; ++v) {
            if (v < count) {
                std::memcpy(p, table[values[v]].chars.data(), size_t(shape.valueWidth));
            } else {
                std::memset(p, ' ', size_t(shape.valueWidth));
            }
            p += shape.valueWidth;
        }
        *p++ = ' ';
        for (int v = 0; v < count; ++v)
            *p++ = values[v] >= 0x20 && values[v] < 0x7F ? values[v] : '.';
        *p++ = '\n';
        const qsizetype rowStart = r * shape.rowWidth();
        const qsizetype a = local - rowStart;
        // Stops at the row's real end, which is shorter for a short last row.
        const qsizetype b = std::min<qsizetype>(stop - rowStart, p - row);
        std::memcpy(out, row + a, size_t(b - a));
        out += b - a;
        local = rowStart + b;
    }
    return out;
}

// Expects a piece that is not wide: appendTo() and gather() copy wide pieces themselves.
uchar* PaneText::renderNarrow(size_t index, qsizetype from, qsizetype to, uchar* out) const {
    const Piece& piece = m_pieces[index];
    if (isDump(piece.kind()))
        return renderDump(index, from, to, out);
    const uchar* d = dataOf(piece);
    if (piece.kind() == Kind::Narrow || piece.kind() == Kind::Received) {
        std::memcpy(out, d + (from - piece.text()), size_t(to - from));
        return out + (to - from);
    }
    const RenderTable& table = tableFor(int(piece.kind()) - int(Kind::Hex), false);
    qsizetype byte = 0;
    int within = 0;
    locate(piece, from - piece.text(), byte, within);
    // Whole renderings first, copied at a size the compiler knows; a partial one at either end
    // goes through the general loop.
    if (within == 0) {
        if (piece.kind() == Kind::Hex) {
            for (; to - from >= 3; from += 3, out += 3)
                std::memcpy(out, table[d[byte++]].chars.data(), 3);
        } else if (piece.kind() == Kind::Bin) {
            for (; to - from >= 9; from += 9, out += 9)
                std::memcpy(out, table[d[byte++]].chars.data(), 9);
        } else { // DEC and OCT renderings are at most 4 characters
            // Always copies 4 bytes, but advances only by the rendering's size. The remaining
            // count of at least 4 keeps the extra bytes inside the output, and the next rendering
            // writes over them.
            while (to - from >= 4) {
                const Rendering& r = table[d[byte++]];
                std::memcpy(out, r.chars.data(), 4);
                out += r.size;
                from += r.size;
            }
        }
    }
    // Partial renderings: the rest of one entered mid-way, and a tail cut off at `to`.
    while (from < to) {
        const Rendering& r = table[d[byte++]];
        const qsizetype take = std::min<qsizetype>(r.size - within, to - from);
        std::memcpy(out, r.chars.data() + within, size_t(take));
        out += take;
        from += take;
        within = 0;
    }
    return out;
}

TextAttr PaneText::attrAt(qsizetype pos) const {
    // Only the default is stored, so there is nothing to look up.
    if (m_pieces.empty() || m_attrs.size() == 1)
        return TextAttr{};
    return m_attrs[m_pieces[pieceAt(pos)].attr()];
}

// Extends over the following pieces with the same attribute; the run ends at the first change, at
// `limit` or at the text's end.
qsizetype PaneText::attrRunEnd(qsizetype pos, qsizetype limit) const {
    limit = std::min(limit, m_size);
    if (m_pieces.empty() || m_attrs.size() == 1 || pos >= limit)
        return limit;
    size_t i = pieceAt(pos);
    const quint16 attr = m_pieces[i].attr();
    while (i + 1 < m_pieces.size() && m_pieces[i + 1].text() < limit &&
           m_pieces[i + 1].attr() == attr)
        ++i;
    return std::min(limit, pieceEnd(i));
}

// Wide pieces are appended straight from their 16-bit data. Others are rendered 4096 characters at
// a time and appended as Latin-1.
void PaneText::appendTo(QString& out, qsizetype from, qsizetype to) const {
    from = std::max<qsizetype>(from, 0);
    to = std::min(to, m_size);
    if (from >= to)
        return;
    out.reserve(out.size() + (to - from));
    uchar buffer[4096];
    for (size_t index = pieceAt(from); from < to; ++index) {
        const Piece& piece = m_pieces[index];
        const qsizetype stop = std::min(to, pieceEnd(index));
        if (piece.kind() == Kind::Wide) {
            out.append(reinterpret_cast<const QChar*>(dataOf(piece)) + (from - piece.text()),
                       stop - from);
            from = stop;
            continue;
        }
        while (from < stop) {
            const qsizetype step = std::min<qsizetype>(stop - from, sizeof buffer);
            renderNarrow(index, from, from + step, buffer);
            out.append(QLatin1StringView(reinterpret_cast<const char*>(buffer), step));
            from += step;
        }
    }
}

QString PaneText::mid(qsizetype from, qsizetype to) const {
    QString out;
    appendTo(out, from, to);
    return out;
}

// A single wide piece in range sends the whole window through a QString. Otherwise characters are
// rendered straight into bytes, which avoids the conversion.
void PaneText::gather(Window& window, qsizetype from, qsizetype to) const {
    const size_t first = pieceAt(from);
    window.wide = false;
    for (size_t i = first; i < m_pieces.size() && m_pieces[i].text() < to; ++i)
        window.wide = window.wide || m_pieces[i].kind() == Kind::Wide;
    if (!window.wide) {
        window.narrow.resize(size_t(to - from));
        uchar* out = window.narrow.data();
        for (size_t i = first; from < to; ++i) {
            const qsizetype stop = std::min(to, pieceEnd(i));
            out = renderNarrow(i, from, stop, out);
            from = stop;
        }
        return;
    }
    QString text;
    appendTo(text, from, to);
    window.chars.assign(text.utf16(), text.utf16() + text.size());
}

// Walks the matches in [from, limit) in order; `found(p)` returns where the search goes on
// (after p), or -1 to stop.
template <class Found>
void PaneText::scan(const TextMatcher& m, qsizetype from, qsizetype limit, Found found) const {
    // Only starts in [from, limit) are looked at, and the limit is cut to m_size - n + 1 so every
    // match fits in the text.
    const qsizetype n = m.size();
    if (n == 0)
        return;
    from = std::max<qsizetype>(from, 0);
    limit = std::min(limit, m_size - n + 1);
    Window window;
    while (from < limit) {
        const qsizetype end = std::min(limit, from + kSearchWindow);
        // Each window covers up to kSearchWindow starts plus n - 1 characters, so a match starting
        // near the window's end is whole. For n = 3, starts 0 to 65535 gather characters up to
        // 65538.
        gather(window, from, end + n - 1);
        qsizetype next = from;
        while (next < end) {
            const qsizetype f = window.wide
                                    ? m.firstIn(window.chars.data(), next - from, end - from)
                                    : m.firstIn(window.narrow.data(), next - from, end - from);
            if (f < 0) {
                next = end;
                break;
            }
            // The next start may lie past this window; the outer loop then goes on from it.
            next = found(from + f);
            if (next < 0)
                return;
        }
        from = next;
    }
}

// The first match starting in [from, limit), or -1.
qsizetype PaneText::indexOf(const TextMatcher& m, qsizetype from, qsizetype limit) const {
    qsizetype result = -1;
    scan(m, from, limit, [&](qsizetype p) {
        result = p;
        return qsizetype(-1);
    });
    return result;
}

// Scans back one window of starts at a time, keeping the last match in each. The first window with
// any match holds the answer.
qsizetype PaneText::lastIndexOf(const TextMatcher& m, qsizetype from, qsizetype limit) const {
    from = std::max<qsizetype>(from, 0);
    limit = std::min(limit, m_size - m.size() + 1);
    while (limit > from) {
        const qsizetype windowStart = std::max(from, limit - kSearchWindow);
        qsizetype last = -1;
        // Goes on at p + 1, so overlapping matches are seen and the very last start is kept.
        scan(m, windowStart, limit, [&](qsizetype p) {
            last = p;
            return p + 1;
        });
        if (last >= 0)
            return last;
        limit = windowStart;
    }
    return -1;
}

// Counts without overlaps, going on after each match's end: "aa" in "aaaa" counts 2, at 0 and 2.
qsizetype PaneText::count(const TextMatcher& m, qsizetype from, qsizetype limit,
                          qsizetype* resume) const {
    qsizetype count = 0;
    qsizetype after = std::max<qsizetype>(from, 0);
    scan(m, from, limit, [&](qsizetype p) {
        ++count;
        after = p + m.size();
        return after;
    });
    if (resume)
        *resume = std::max(after, std::min(limit, m_size - m.size() + 1));
    return count;
}

// The k-th match of that same chain without overlaps, or -1 when there are fewer than k or k is
// not positive.
qsizetype PaneText::nthMatch(const TextMatcher& m, qsizetype from, qsizetype limit,
                             qsizetype k) const {
    qsizetype result = -1;
    if (k <= 0)
        return result;
    scan(m, from, limit, [&](qsizetype p) -> qsizetype {
        if (--k > 0)
            return p + m.size();
        result = p;
        return -1;
    });
    return result;
}

qsizetype PaneText::memoryUsed() const {
    // What is written of the chunks, in whole pages: only those take memory.
    const qsizetype page = 4096;
    // Each store's written bytes in whole pages, plus its vector of chunk pointers.
    const auto stored = [&](const Store& s) {
        return (s.size + page - 1) / page * page + qsizetype(s.chunks.capacity() * sizeof(Chunk));
    };
    return stored(m_own) + stored(m_raw) + m_pieces.memoryUsed() +
           qsizetype(m_attrs.capacity() * sizeof(TextAttr));
}
