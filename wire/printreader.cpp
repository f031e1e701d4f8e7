/*
 * Joins the pieces of a printed answer into lines. read cuts at line feeds, take stores the bytes
 * before each one in line_, and endLine hands the line out; a piece without a final line feed
 * leaves line_ and cut_ for the next call. finish gives out what is still held.
 */
#include "wire/printreader.h"

#include <algorithm>
#include <cstring>

namespace bw {

PrintLines PrintReader::read(QByteArrayView text) {
    PrintLines out;
    const char* d = text.data();
    const qsizetype n = text.size();
    qsizetype start = 0;
    while (start < n) {
        const auto* lf = static_cast<const char*>(std::memchr(d + start, '\n', size_t(n - start)));
        const qsizetype end = lf ? qsizetype(lf - d) : n;
        take(QByteArrayView(d + start, end - start));
        if (!lf)
            break;
        ++scanned_;
        endLine(out);
        start = end + 1;
    }
    return out;
}

PrintLines PrintReader::finish() {
    PrintLines out;
    // cut_ grows only once line_ is full, so an empty line_ means nothing was cut either.
    if (hasUnfinishedLine())
        endLine(out);
    return out;
}

// Bytes of one line without its line feed: kept up to kMaxLine, NULs
// dropped, the rest counted as cut.
void PrintReader::take(QByteArrayView bytes) {
    scanned_ += bytes.size();
    const char* d = bytes.data();
    const char* const end = d + bytes.size();
    while (d < end && line_.size() < kMaxLine) {
        const auto* nul = static_cast<const char*>(std::memchr(d, '\0', size_t(end - d)));
        const char* runEnd = nul ? nul : end;
        const qsizetype room = kMaxLine - line_.size();
        // With 8190 bytes held and "abcdef" arriving, room is 2: "ab" is kept and 4 bytes are
        // counted as cut.
        if (runEnd - d > room) {
            line_.append(d, room);
            d += room;
            break;
        }
        line_.append(d, runEnd - d);
        d = nul ? nul + 1 : end;
    }
    if (d < end)
        cut_ += qint64(end - d) - std::count(d, end, '\0');
}

void PrintReader::endLine(PrintLines& out) {
    out.lines.append(line_);
    if (cut_ > 0) {
        ++out.cutLines;
        out.cutBytes += cut_;
    }
    line_.clear();
    cut_ = 0;
}

} // namespace bw
