#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QStringView>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace bw {

// One stored line seen where it lies: one byte a character when every
// character fits in Latin-1, two (UTF-16) otherwise. A view is good only until
// the store is next used.
class LineView {
public:
    LineView() = default;
    LineView(const std::byte* data, qsizetype size, bool wide, std::uint32_t colour)
        : data_(data), size_(size), wide_(wide), colour_(colour) {}

    qsizetype size() const { return size_; }
    bool isLatin1() const { return !wide_; }
    QLatin1StringView latin1() const {
        return {reinterpret_cast<const char*>(data_), wide_ ? 0 : size_};
    }
    QStringView utf16() const {
        return {reinterpret_cast<const char16_t*>(data_), wide_ ? size_ : 0};
    }
    // Calls f with the characters as QLatin1StringView or QStringView.
    template <typename F> decltype(auto) visit(F&& f) const {
        return wide_ ? f(utf16()) : f(latin1());
    }
    // The line's colour, as the caller gave it (QRgb-style ARGB).
    std::uint32_t colour() const { return colour_; }
    QString toString() const {
        return visit([](auto v) { return v.toString(); });
    }
    // Appends characters [from, from + n) to `out`, cut to the line.
    void appendTo(QString& out, qsizetype from = 0, qsizetype n = -1) const;

private:
    const std::byte* data_ = nullptr;
    qsizetype size_ = 0;
    bool wide_ = false;
    std::uint32_t colour_ = 0;
};

// The lines of a log pane: a list that only ever grows at its end, of texts
// with a colour each, built to hold a week of a busy server's log. The newest
// lines sit as they came, in a few fixed-size chunks; older chunks are
// compressed whole with zstd, their line lengths and colours folded in with
// the text, so a cold line costs a fraction of its bytes and almost nothing
// besides. Reading a cold line opens its chunk again; the few chunks opened
// last are kept open, so painting a page or walking the lines in order opens
// each chunk once.
//
// Adding a line touches only the newest chunk, and every chunk filled costs
// one compression of a chunk, so the cost of a line does not grow with the
// store. Plain data with no widget behind it: a view paints from it and a
// search can walk it.
class LineStore {
public:
    struct Limits {
        std::size_t chunkBytes = 64 * 1024; // a chunk's text and its table of lengths and colours
        std::uint32_t chunkLines = 4096;    // lines a chunk holds (an empty line takes no text)
        int hotChunks = 2;                  // newest chunks kept uncompressed
        int openChunks = 4;                 // compressed chunks kept open after a read
        int level = 1;                      // zstd level for cold chunks
    };
    // What the lines cost: hot ones as they came, cold ones compressed. The
    // text bytes are the cold lines' own bytes, one or two a character.
    struct Usage {
        qsizetype hotLines = 0;
        qsizetype hotBytes = 0;
        qsizetype coldLines = 0;
        qsizetype coldBytes = 0;
        qsizetype coldTextBytes = 0;
        qsizetype openBytes = 0; // opened chunks and spare chunk buffers
    };
    // Longer texts are cut to this many characters.
    static constexpr qsizetype kMaxLength = 0x7fffffff;

    LineStore();
    explicit LineStore(const Limits& limits);
    ~LineStore();
    LineStore(const LineStore&) = delete;
    LineStore& operator=(const LineStore&) = delete;

    // Adds a last line. Any text is kept as given, the empty one included.
    void append(QStringView text, std::uint32_t colour);

    qsizetype count() const { return count_; }
    // Line `row` (0-based). Out of range: an empty view, text and length, colour 0.
    LineView line(qsizetype row) const;
    QString text(qsizetype row) const { return line(row).toString(); }
    std::uint32_t colour(qsizetype row) const { return line(row).colour(); }
    qsizetype length(qsizetype row) const { return line(row).size(); }

    // Calls visit(row, line) for the rows from `first` up to, not including,
    // `last` (cut to the store), in order, until it returns false. Each chunk
    // is opened once. The visitor does not use the store while it runs.
    using Visitor = std::function<bool(qsizetype row, const LineView& line)>;
    void read(qsizetype first, qsizetype last, const Visitor& visit) const;

    Usage usage() const;
    // Every byte the store holds: chunks, index, open chunks and zstd's state.
    qsizetype memoryBytes() const;
    const Limits& limits() const { return limits_; }

private:
    friend struct LineStoreProbe; // tests reach a cold chunk's bytes

    // One line in an uncompressed chunk. `size` counts characters and carries
    // kWide for two bytes each; wide lines begin on an even offset.
    struct Rec {
        std::uint32_t begin;
        std::uint32_t size;
        std::uint32_t colour;
    };
    static constexpr std::uint32_t kWide = 0x80000000u;

    // A chunk in readable form: its text, and behind it room for its table of
    // lengths and colours, written when it is compressed. `tableRoom` is what
    // the table of the lines so far may take at most.
    struct Block {
        std::unique_ptr<std::byte[]> data;
        std::size_t bufferBytes = 0; // size of data
        std::size_t used = 0;        // text bytes taken
        std::size_t tableRoom = 0;
        qsizetype first = 0; // row of its first line
        std::vector<Rec> recs;
    };
    // A compressed chunk: a zstd frame of its text, table and trailer.
    struct Cold {
        qsizetype first;
        std::unique_ptr<std::byte[]> packed;
        std::size_t packedBytes;
    };
    struct Open {
        std::size_t chunk;
        std::uint64_t stamp;
        Block block;
    };
    struct Zstd;

    Block& roomFor(std::size_t bytes, std::uint64_t code, std::uint32_t colour, std::size_t& table);
    static std::size_t tableFor(const Block& block, std::uint64_t code, std::uint32_t colour);
    Block newBlock(std::size_t bufferBytes) const;
    void recycle(Block&& block) const;
    bool pack(Block& block);
    bool unpack(const Cold& cold, qsizetype lines, Block& into) const;
    const Block& open(std::size_t chunk) const;
    qsizetype hotFirst() const { return hot_.empty() ? count_ : hot_.front().first; }
    qsizetype coldLines(std::size_t chunk) const;
    // The chunk holding `row`, which must be in range.
    const Block& blockOf(qsizetype row) const;
    static LineView viewOf(const Block& block, const Rec& rec);

    Limits limits_;
    std::deque<Block> hot_; // the newest last
    std::vector<Cold> cold_;
    qsizetype count_ = 0;
    qsizetype packedBytes_ = 0;
    qsizetype coldText_ = 0;

    // Reading is const to the caller but opens chunks.
    mutable std::vector<Open> open_;
    mutable std::uint64_t clock_ = 0;
    mutable std::vector<Block> spare_; // chunk buffers of the standard size, for reuse
    mutable std::unique_ptr<Zstd> zstd_;
};

} // namespace bw
