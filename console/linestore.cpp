/*
 * Keeps an append-only list of coloured text lines in little memory. New lines go into hot chunks,
 * plain buffers with one record per line; when there are too many, roomFor() has the oldest packed
 * into a zstd frame and its buffer recycled. Reading finds a row's chunk by its first line number,
 * and cold chunks are unpacked into a small cache that drops the least recently used. Views are
 * built on a pointer into a chunk's buffer, so an append or a later read may invalidate them.
 * Reading methods are const but still change the cache, the spare buffers and the decompression
 * context, so concurrent readers need a lock.
 */
#include "console/linestore.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bw {

namespace {

// A colour run in a chunk's table: a varint count and the colour.
constexpr std::size_t kRunBytes = 5 + 4;
// Behind the table: text bytes (8), lines (4) and table bytes (4).
constexpr std::size_t kTrailer = 16;
// Upper limit on the standard-size buffers kept for newBlock() instead of being freed.
constexpr std::size_t kSpareBlocks = 2;

// Writes seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes
// AC 02. The caller must have room for up to ten bytes.
std::byte* putVarint(std::byte* p, std::uint64_t v) {
    while (v >= 0x80) {
        *p++ = std::byte(std::uint8_t(v | 0x80));
        v >>= 7;
    }
    *p++ = std::byte(std::uint8_t(v));
    return p;
}

// Must agree with putVarint(), because roomFor() reserves table space by it: 127 takes one byte,
// 128 takes two.
std::size_t varintBytes(std::uint64_t v) {
    std::size_t n = 1;
    for (; v >= 0x80; v >>= 7)
        ++n;
    return n;
}

// Fails when the bytes run out before a final one, or when the tenth still announces another. The
// pointer has moved on even then.
bool getVarint(const std::byte*& p, const std::byte* end, std::uint64_t& v) {
    v = 0;
    for (int shift = 0; shift < 64 && p < end; shift += 7) {
        const auto b = std::to_integer<std::uint8_t>(*p++);
        v |= std::uint64_t(b & 0x7f) << shift;
        if (!(b & 0x80))
            return true;
    }
    return false;
}

// Copying by memcpy allows any offset, since table fields follow varints and are seldom aligned.
// The bytes are in the machine's own order.
template <typename T> std::byte* put(std::byte* p, T v) {
    std::memcpy(p, &v, sizeof v);
    return p + sizeof v;
}

template <typename T> T get(const std::byte* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Copies `n` UTF-16 units to one byte each. False when one of them lies
// outside Latin-1; what was written is then of no use. Nearly every log line
// is Latin-1, so trying the narrow copy first costs one pass, not two.
bool narrow(const char16_t* from, std::size_t n, std::byte* to) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i seen = zero;
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + 8));
        // Every unit is ORed into one accumulator, so a single test after the loop replaces a
        // branch per block.
        seen = _mm_or_si128(seen, _mm_or_si128(a, b));
        // The pack saturates, so a unit above 0xFF is stored as a wrong byte; the check below then
        // rejects the whole copy.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(a, b));
    }
    // Shifting leaves the high bytes of the accumulated units. All sixteen mask bits are set only
    // if every high byte was zero; one unit of 0x0100 is enough to fail.
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_srli_epi16(seen, 8), zero)) != 0xFFFF)
        return false;
#endif
    // Takes the units left after the last full sixteen, or the whole text without SSE2. The OR
    // exceeds 0xFF exactly when one of the units does.
    char16_t seenTail = 0;
    for (; i < n; ++i) {
        seenTail |= from[i];
        to[i] = std::byte(std::uint8_t(from[i]));
    }
    return seenTail <= 0xFF;
}

// Wide text starts at an even offset so that it can be read in place as UTF-16 units: 7 becomes 8,
// and 8 stays.
std::size_t evenUp(std::size_t at) {
    return (at + 1) & ~std::size_t(1);
}

} // namespace

// A negative count means up to the end, and a range past the end is cut: from 8, five units of a
// ten-unit line give two. Comparing with what remains avoids overflow in from + n.
void LineView::appendTo(QString& out, qsizetype from, qsizetype n) const {
    from = std::clamp<qsizetype>(from, 0, size_);
    if (n < 0 || n > size_ - from)
        n = size_ - from;
    visit([&](auto v) { out.append(v.sliced(from, n)); });
}

// The contexts are kept between chunks to save setting them up each time. Copying is disabled
// because two owners would free the same contexts.
struct LineStore::Zstd {
    ZSTD_CCtx* c = ZSTD_createCCtx();
    ZSTD_DCtx* d = ZSTD_createDCtx();
    // Where a chunk is compressed before it is copied to a buffer of its size.
    std::unique_ptr<std::byte[]> out;
    std::size_t outBytes = 0;

    Zstd() = default;
    Zstd(const Zstd&) = delete;
    Zstd& operator=(const Zstd&) = delete;
    ~Zstd() {
        ZSTD_freeCCtx(c);
        ZSTD_freeDCtx(d);
    }
};

LineStore::LineStore() : LineStore(Limits{}) {}

LineStore::LineStore(const Limits& limits) : limits_(limits), zstd_(std::make_unique<Zstd>()) {
    // The minimums keep the other methods simple: roomFor() can return the last hot chunk after
    // packing, and open() has at least one slot to evict.
    limits_.chunkBytes = std::max<std::size_t>(limits_.chunkBytes, 64);
    limits_.chunkLines = std::max<std::uint32_t>(limits_.chunkLines, 1);
    limits_.hotChunks = std::max(limits_.hotChunks, 1);
    limits_.openChunks = std::max(limits_.openChunks, 1);
    // Reserved in full so that adding a slot does not move the others, to which open() has handed
    // out references.
    open_.reserve(std::size_t(limits_.openChunks));
}

LineStore::~LineStore() = default;

// --- adding ----------------------------------------------------------------

LineStore::Block LineStore::newBlock(std::size_t bufferBytes) const {
    Block block;
    // Spares all have the standard size, so other sizes are allocated afresh. The buffer's old or
    // uninitialised bytes are left as they are, and the caller must set the chunk's first line.
    if (bufferBytes == limits_.chunkBytes && !spare_.empty()) {
        block = std::move(spare_.back());
        spare_.pop_back();
        block.recs.clear();
    } else {
        block.bufferBytes = bufferBytes;
        block.data = std::make_unique_for_overwrite<std::byte[]>(bufferBytes);
    }
    block.used = 0;
    block.tableRoom = 0;
    return block;
}

void LineStore::recycle(Block&& block) const {
    // A block that is not taken stays with the caller, which frees it by dropping or overwriting
    // it.
    if (block.data && block.bufferBytes == limits_.chunkBytes && spare_.size() < kSpareBlocks)
        spare_.push_back(std::move(block));
}

// A line's table entry: its length, and a colour run when its colour differs
// from the line before.
std::size_t LineStore::tableFor(const Block& block, std::uint64_t code, std::uint32_t colour) {
    const bool newRun = block.recs.empty() || block.recs.back().colour != colour;
    return varintBytes(code) + (newRun ? kRunBytes : 0);
}

// Returns a chunk that can hold the text, its table entry and the trailer, and reports the entry's
// size. With 64-byte chunks, a first line of 30 Latin-1 characters needs 30 + 10 + 16 = 56 and
// fits; 10 more in the same colour would need 30 + 10 + 10 + 1 + 16 = 67 and open a new chunk.
LineStore::Block& LineStore::roomFor(std::size_t bytes, std::uint64_t code, std::uint32_t colour,
                                     std::size_t& table) {
    const bool wide = code & 1;
    if (!hot_.empty()) {
        Block& last = hot_.back();
        const std::size_t at = wide ? evenUp(last.used) : last.used;
        table = tableFor(last, code, colour);
        if (last.recs.size() < limits_.chunkLines &&
            at + bytes + last.tableRoom + table + kTrailer <= last.bufferBytes)
            return last;
        // This happens when append() opened a chunk for the narrow copy and then needs twice the
        // bytes. The empty chunk has to go, or two chunks would claim the same first line.
        if (last.recs.empty()) { // a fresh chunk too small for a long line
            recycle(std::move(last));
            hot_.pop_back();
        }
    }
    // A line longer than a chunk gets a chunk of its own, sized to fit.
    table = varintBytes(code) + kRunBytes;
    hot_.push_back(newBlock(std::max(limits_.chunkBytes, bytes + table + kTrailer)));
    // The line is not counted yet, so the count is the number it is about to get.
    hot_.back().first = count_;
    // Oldest first, and stopping at a failure, keeps the cold chunks in line order, which the
    // lookup by first line depends on.
    while (hot_.size() > std::size_t(limits_.hotChunks)) {
        if (!pack(hot_.front()))
            break; // kept as it is; tried again with the next chunk
        recycle(std::move(hot_.front()));
        hot_.pop_front();
    }
    return hot_.back();
}

void LineStore::append(QStringView text, std::uint32_t colour) {
    // Text beyond the maximum length is cut off.
    const std::size_t n = std::size_t(std::min(text.size(), kMaxLength));
    std::size_t table = 0;
    Block* block = &roomFor(n, std::uint64_t(n) << 1, colour, table);
    std::size_t at = block->used;
    std::uint32_t size = std::uint32_t(n);
    // The narrow copy goes straight into the chunk behind the used bytes. If it fails, the used
    // count has not moved, so later text simply overwrites it.
    if (n != 0 && !narrow(text.utf16(), n, block->data.get() + at)) {
        // The second request may return another chunk, so block, offset and table size are all
        // taken anew.
        block = &roomFor(2 * n, (std::uint64_t(n) << 1) | 1, colour, table);
        at = evenUp(block->used);
        std::memcpy(block->data.get() + at, text.utf16(), 2 * n);
        block->used = at + 2 * n;
        size |= kWide;
    } else {
        block->used = at + n;
    }
    // Adds up the most the table can need, counting five bytes for each run length; pack() relies
    // on this room behind the text.
    block->tableRoom += table;
    block->recs.push_back({std::uint32_t(at), size, colour});
    ++count_;
}

// --- cold chunks -----------------------------------------------------------

// The frame holds the text as it lay, then the table: each line's length with
// its width in the low bit, then the colours as runs, then the trailer. Run
// lengths and colours sit apart from the text so each compresses with its kind.
bool LineStore::pack(Block& block) {
    std::byte* const table = block.data.get() + block.used;
    std::byte* p = table;
    for (const Rec& rec : block.recs)
        p = putVarint(p, (std::uint64_t(rec.size & ~kWide) << 1) | (rec.size >> 31));
    // Neighbouring lines of one colour share an entry: three red and one blue are stored as 3,
    // red, 1, blue.
    for (std::size_t i = 0; i < block.recs.size();) {
        std::size_t j = i + 1;
        while (j < block.recs.size() && block.recs[j].colour == block.recs[i].colour)
            ++j;
        p = putVarint(p, j - i);
        p = put<std::uint32_t>(p, block.recs[i].colour);
        i = j;
    }
    const std::size_t tableBytes = std::size_t(p - table);
    // The trailer comes last and has a fixed size, so unpack() can find it from the frame's
    // content size alone.
    p = put<std::uint64_t>(p, block.used);
    p = put<std::uint32_t>(p, std::uint32_t(block.recs.size()));
    p = put<std::uint32_t>(p, std::uint32_t(tableBytes));
    const std::size_t raw = std::size_t(p - block.data.get());

    Zstd& z = *zstd_;
    const std::size_t bound = ZSTD_compressBound(raw);
    if (z.outBytes < bound) {
        z.out = std::make_unique_for_overwrite<std::byte[]>(bound);
        z.outBytes = bound;
    }
    const std::size_t packed =
        ZSTD_compressCCtx(z.c, z.out.get(), bound, block.data.get(), raw, limits_.level);
    if (ZSTD_isError(packed))
        return false;
    // The scratch buffer has worst-case size, so the frame is copied into an allocation of exactly
    // its own length.
    Cold cold{block.first, std::make_unique_for_overwrite<std::byte[]>(packed), packed};
    std::memcpy(cold.packed.get(), z.out.get(), packed);
    // A long line's chunk leaves no outsized buffer behind.
    if (z.outBytes > ZSTD_compressBound(limits_.chunkBytes)) {
        z.out.reset();
        z.outBytes = 0;
    }
    cold_.push_back(std::move(cold));
    packedBytes_ += qsizetype(packed);
    // Counts the text area as it lay, including padding bytes before wide lines.
    coldText_ += qsizetype(block.used);
    return true;
}

bool LineStore::unpack(const Cold& cold, qsizetype lines, Block& into) const {
    // The single-call compression in pack() records the content size in the frame, so the size can
    // be checked before memory is allocated.
    const unsigned long long raw = ZSTD_getFrameContentSize(cold.packed.get(), cold.packedBytes);
    if (raw == ZSTD_CONTENTSIZE_ERROR || raw == ZSTD_CONTENTSIZE_UNKNOWN || raw < kTrailer ||
        raw > std::size_t(2) * kMaxLength + kRunBytes + 5 + kTrailer)
        return false;
    // A standard-size buffer, even when less is needed, can go back to the spares later.
    if (raw <= limits_.chunkBytes) {
        into = newBlock(limits_.chunkBytes);
    } else {
        into.bufferBytes = std::size_t(raw);
        into.data = std::make_unique_for_overwrite<std::byte[]>(into.bufferBytes);
    }
    std::byte* const data = into.data.get();
    const std::size_t got =
        ZSTD_decompressDCtx(zstd_->d, data, std::size_t(raw), cold.packed.get(), cold.packedBytes);
    if (ZSTD_isError(got) || got != raw)
        return false;

    const std::byte* trailer = data + raw - kTrailer;
    const auto textBytes = get<std::uint64_t>(trailer);
    const auto count = get<std::uint32_t>(trailer + 8);
    const auto tableBytes = get<std::uint32_t>(trailer + 12);
    // The text size is checked by itself first, so the sum that follows cannot wrap round.
    if (count != std::uint64_t(lines) || textBytes > raw - kTrailer ||
        textBytes + tableBytes + kTrailer != raw)
        return false;

    const std::byte* p = data + textBytes;
    const std::byte* const end = p + tableBytes;
    into.recs.resize(count);
    // Offsets are not stored but rebuilt with the same rounding as in append(): five Latin-1
    // characters take 0 to 5, then three wide ones start at 6 and end at 12.
    std::size_t at = 0;
    for (Rec& rec : into.recs) {
        std::uint64_t v = 0;
        if (!getVarint(p, end, v) || (v >> 1) > std::uint64_t(kMaxLength))
            return false;
        const bool wide = v & 1;
        const std::size_t chars = std::size_t(v >> 1);
        if (wide)
            at = evenUp(at);
        const std::size_t bytes = wide ? 2 * chars : chars;
        if (at + bytes > textBytes)
            return false;
        rec = {std::uint32_t(at), std::uint32_t(chars) | (wide ? kWide : 0), 0};
        at += bytes;
    }
    if (at != textBytes)
        return false;
    for (std::size_t i = 0; i < count;) {
        std::uint64_t run = 0;
        // A zero run would never advance the loop, a run that is too long would write past the
        // records, and fewer than four bytes left cannot hold a colour.
        if (!getVarint(p, end, run) || run == 0 || run > count - i || end - p < 4)
            return false;
        const auto colour = get<std::uint32_t>(p);
        p += 4;
        for (const std::size_t stop = i + run; i < stop; ++i)
            into.recs[i].colour = colour;
    }
    if (p != end)
        return false;
    into.used = std::size_t(textBytes);
    into.tableRoom = tableBytes;
    return true;
}

// A chunk does not store its line count; it ends where the next one begins. With cold chunks
// starting at 0 and 100 and hot lines from 250, they hold 100 and 150 lines.
qsizetype LineStore::coldLines(std::size_t chunk) const {
    const qsizetype next = chunk + 1 < cold_.size() ? cold_[chunk + 1].first : hotFirst();
    return next - cold_[chunk].first;
}

const LineStore::Block& LineStore::open(std::size_t chunk) const {
    for (Open& o : open_) {
        if (o.chunk == chunk) {
            o.stamp = ++clock_;
            return o.block;
        }
    }
    Open* slot = nullptr;
    if (open_.size() < std::size_t(limits_.openChunks)) {
        slot = &open_.emplace_back();
    } else {
        slot = &*std::min_element(open_.begin(), open_.end(),
                                  [](const Open& a, const Open& b) { return a.stamp < b.stamp; });
        // Recycled before unpacking, so that unpack() can get this very buffer back from
        // newBlock().
        recycle(std::move(slot->block));
        slot->block = Block{};
    }
    slot->chunk = chunk;
    slot->stamp = ++clock_;
    Block& block = slot->block;
    const qsizetype lines = coldLines(chunk);
    if (!unpack(cold_[chunk], lines, block)) {
        // Never expected; the chunk's lines read as empty rather than as
        // someone else's text.
        qWarning("log lines %lld to %lld could not be read back",
                 static_cast<long long>(cold_[chunk].first),
                 static_cast<long long>(cold_[chunk].first + lines - 1));
        // One empty record per line keeps row lookups in range. The slot stays cached like any
        // other, so the warning is not repeated until the chunk is evicted and opened again.
        block.recs.assign(std::size_t(lines), Rec{0, 0, 0});
        block.used = 0;
    }
    block.first = cold_[chunk].first;
    return block;
}

// --- reading ---------------------------------------------------------------

const LineStore::Block& LineStore::blockOf(qsizetype row) const {
    // Expects a row that exists; line() and read() check that first. Hot chunks are searched from
    // the newest backwards.
    if (row >= hotFirst()) {
        for (auto it = hot_.rbegin(); it != hot_.rend(); ++it) {
            if (row >= it->first)
                return *it;
        }
    }
    // Finds the first chunk that starts after the row; the one before it holds the row. With
    // starts 0, 100 and 250, row 120 gives index 2, so chunk 1 is opened.
    const auto after = std::upper_bound(cold_.begin(), cold_.end(), row,
                                        [](qsizetype r, const Cold& c) { return r < c.first; });
    return open(std::size_t(after - cold_.begin()) - 1);
}

LineView LineStore::viewOf(const Block& block, const Rec& rec) {
    return LineView(block.data.get() + rec.begin, qsizetype(rec.size & ~kWide),
                    (rec.size & kWide) != 0, rec.colour);
}

LineView LineStore::line(qsizetype row) const {
    if (row < 0 || row >= count_)
        return {};
    const Block& block = blockOf(row);
    return viewOf(block, block.recs[std::size_t(row - block.first)]);
}

// Looks each chunk up once and walks its records, until the range ends or the visitor returns
// false. The visitor must not append to this store or read other rows from it, since that may
// reuse the buffer being walked.
void LineStore::read(qsizetype first, qsizetype last, const Visitor& visit) const {
    first = std::max<qsizetype>(first, 0);
    last = std::min(last, count_);
    while (first < last) {
        const Block& block = blockOf(first);
        const qsizetype end = std::min(last, block.first + qsizetype(block.recs.size()));
        for (; first < end; ++first) {
            if (!visit(first, viewOf(block, block.recs[std::size_t(first - block.first)])))
                return;
        }
    }
}

// --- accounting ------------------------------------------------------------

LineStore::Usage LineStore::usage() const {
    Usage u;
    for (const Block& block : hot_) {
        u.hotLines += qsizetype(block.recs.size());
        // Counts the whole buffer and the reserved records, not just the part in use.
        u.hotBytes += qsizetype(block.bufferBytes + block.recs.capacity() * sizeof(Rec));
    }
    u.coldLines = count_ - u.hotLines;
    u.coldBytes = packedBytes_ + qsizetype(cold_.capacity() * sizeof(Cold));
    u.coldTextBytes = coldText_;
    for (const Open& o : open_)
        u.openBytes += qsizetype(o.block.bufferBytes + o.block.recs.capacity() * sizeof(Rec));
    // Spare buffers are counted with the unpacked chunks, as both are working memory beside the
    // stored lines.
    for (const Block& block : spare_)
        u.openBytes += qsizetype(block.bufferBytes + block.recs.capacity() * sizeof(Rec));
    return u;
}

// Adds the compression contexts and the scratch buffer to the usage figures. The cold text size is
// left out because it is the size before packing.
qsizetype LineStore::memoryBytes() const {
    const Usage u = usage();
    return u.hotBytes + u.coldBytes + u.openBytes + qsizetype(ZSTD_sizeof_CCtx(zstd_->c)) +
           qsizetype(ZSTD_sizeof_DCtx(zstd_->d)) + qsizetype(zstd_->outBytes);
}

} // namespace bw
