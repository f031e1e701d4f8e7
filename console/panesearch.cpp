/*
 * Matches a needle against single stored lines, then drives that matching over a whole LineStore
 * in slices run from a zero-timer. find() and count() only record a job and arm the timer; pass()
 * runs one slice of one job and arms the timer again while any job is active. Each job keeps its
 * place in its own struct between slices, and `active` there is what pass() goes by. The store is
 * held by bare pointer, so it must outlive the job or cancel() must come first, while the matcher
 * is kept alive by its shared pointer.
 */
#include "console/panesearch.h"

#include <algorithm>
#include <cstring>

namespace bw {

// --- matching --------------------------------------------------------------

TextMatcher::TextMatcher(const QString& needle, Qt::CaseSensitivity cs) : needle_(needle), cs_(cs) {
    const bool fold = cs == Qt::CaseInsensitive;
    for (int c = 0; c < 256; ++c) {
        const char16_t folded = fold ? QChar(char16_t(c)).toCaseFolded().unicode() : char16_t(c);
        // A Latin-1 character whose folded form lies beyond Latin-1 (the
        // micro sign) keeps its own byte: no Latin-1 needle byte can equal it,
        // just as no folded needle can hold it.
        fold_[c] = static_cast<unsigned char>(folded <= 0xFF ? folded : c);
    }
    QByteArray bytes;
    bytes.reserve(needle.size());
    for (const QChar ch : needle) {
        const char16_t c = fold ? ch.toCaseFolded().unicode() : ch.unicode();
        // One character without a byte form empties the whole byte needle: searching for only part
        // of it would report false matches.
        if (c > 0xFF) {
            bytes.clear();
            break;
        }
        bytes.append(static_cast<char>(c));
    }
    bytes_ = bytes;
    const qsizetype m = bytes_.size();
    // Horspool's table: how far the window may move when its last byte is a given value. A byte
    // not in the needle skips the full length. The needle's last byte is left out of the loop, as
    // its distance would be 0 and the search would stand still. For "abc", a gives 2, b gives 1
    // and the rest 3, so in "xxabc" the first window ends on a, moves by 2 and hits.
    shift_.fill(std::max<qsizetype>(1, m));
    for (qsizetype i = 0; i + 1 < m; ++i)
        shift_[static_cast<unsigned char>(bytes_[i])] = m - 1 - i;
}

// Needs a non-empty bytes_, which indexIn() checks first. The text is folded byte by byte through
// fold_ as it is compared, while the needle was folded once in the constructor.
qsizetype TextMatcher::indexInBytes(const unsigned char* text, qsizetype size,
                                    qsizetype from) const {
    const qsizetype m = bytes_.size();
    if (from < 0 || size - from < m)
        return -1;
    const auto* n = reinterpret_cast<const unsigned char*>(bytes_.constData());
    if (cs_ == Qt::CaseSensitive) {
        const void* hit = ::memmem(text + from, std::size_t(size - from), n, std::size_t(m));
        return hit ? static_cast<const unsigned char*>(hit) - text : -1;
    }
    if (m == 1) {
        for (qsizetype i = from; i < size; ++i) {
            if (fold_[text[i]] == n[0])
                return i;
        }
        return -1;
    }
    // Horspool over folded bytes: the last byte of the window decides the jump.
    const qsizetype last = m - 1;
    for (qsizetype pos = from; pos + m <= size;) {
        const unsigned char c = fold_[text[pos + last]];
        if (c == n[last]) {
            qsizetype j = last - 1;
            while (j >= 0 && fold_[text[pos + j]] == n[j])
                --j;
            if (j < 0)
                return pos;
        }
        pos += shift_[c];
    }
    return -1;
}

qsizetype TextMatcher::indexIn(const LineView& line, qsizetype from) const {
    // `from` may equal the line's size, as the steps in lastIndexIn() and countIn() can land
    // there; a needle of at least one character then finds nothing.
    if (needle_.isEmpty() || from > line.size())
        return -1;
    if (line.isLatin1()) {
        const QLatin1StringView text = line.latin1();
        if (!bytes_.isEmpty())
            return indexInBytes(reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                from);
        // A character beyond Latin-1 never matches exactly; ignoring case it
        // might (a folded form can fall back into Latin-1), so ask Qt.
        if (cs_ == Qt::CaseSensitive)
            return -1;
        return QString(text).indexOf(needle_, from, cs_);
    }
    return line.utf16().indexOf(needle_, from, cs_);
}

// Steps by one character, so overlapping matches are seen: "aa" in "aaa" gives 1, not 0.
qsizetype TextMatcher::lastIndexIn(const LineView& line, qsizetype before) const {
    qsizetype last = -1;
    for (qsizetype at = indexIn(line, 0); at >= 0 && at < before; at = indexIn(line, at + 1))
        last = at;
    return last;
}

// Steps past each whole match, so "aa" in "aaa" counts once. An empty needle would step by 0, but
// indexIn() gives -1 for it and the loop never starts.
qsizetype TextMatcher::countIn(const LineView& line) const {
    qsizetype n = 0;
    for (qsizetype at = indexIn(line, 0); at >= 0; at = indexIn(line, at + needle_.size()))
        ++n;
    return n;
}

// --- slices ----------------------------------------------------------------

PaneSearch::PaneSearch(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &PaneSearch::pass);
}

// Shared by both jobs, so a timer already armed is left alone and one pass serves whichever job is
// due.
void PaneSearch::schedule() {
    if (!timer_.isActive())
        timer_.start(0);
}

void PaneSearch::find(const LineStore& store, std::shared_ptr<const TextMatcher> matcher,
                      qsizetype line, qsizetype column, bool backward) {
    // Drops a find under way without a signal; a null or empty matcher likewise ends here with
    // neither found() nor notFound().
    find_ = {};
    if (!matcher || matcher->isEmpty())
        return;
    find_.active = true;
    find_.backward = backward;
    find_.startLine = std::max<qsizetype>(0, line);
    find_.startColumn = std::max<qsizetype>(0, column);
    // Backwards, `next` is an exclusive end, so the start line itself is read first.
    find_.next = backward ? find_.startLine + 1 : find_.startLine;
    find_.store = &store;
    find_.matcher = std::move(matcher);
    schedule();
}

void PaneSearch::count(const LineStore& store, std::shared_ptr<const TextMatcher> matcher) {
    count_ = {};
    if (!matcher || matcher->isEmpty())
        return;
    count_.active = true;
    // Taken once, so lines added while the count runs are not counted and it is sure to end.
    count_.end = store.count();
    count_.store = &store;
    count_.matcher = std::move(matcher);
    schedule();
}

void PaneSearch::cancel() {
    find_ = {};
    count_ = {};
    timer_.stop();
}

void PaneSearch::pass() {
    ++passes_;
    if (find_.active)
        find_.backward ? findBackwardSlice() : findForwardSlice();
    else if (count_.active)
        countSlice();
    // Read afresh after the slice, since a slot called from it may have started or cancelled a
    // job.
    if (find_.active || count_.active)
        schedule();
}

void PaneSearch::finishFind(qsizetype line, qsizetype column) {
    // Cleared before the signal, so a slot may start a new find without having it wiped here. This
    // can also release the matcher, so the slices must not touch theirs after calling this.
    find_ = {};
    if (line < 0)
        emit notFound();
    else
        emit found(line, column);
}

void PaneSearch::findForwardSlice() {
    const LineStore& store = *find_.store;
    const TextMatcher& m = *find_.matcher;
    // Before wrapping: from the start to the end. After: from the top down to
    // the start line, whose matches before the start column are still due.
    const qsizetype stop =
        find_.wrapped ? std::min(store.count(), find_.startLine + 1) : store.count();
    const qsizetype end = std::min(stop, find_.next + slice_);
    qsizetype hitLine = -1;
    qsizetype hitColumn = 0;
    const qsizetype startLine = find_.startLine;
    const qsizetype startColumn = find_.wrapped ? 0 : find_.startColumn;
    store.read(find_.next, end, [&](qsizetype row, const LineView& line) {
        const qsizetype at = m.indexIn(line, row == startLine ? startColumn : 0);
        if (at < 0)
            return true;
        hitLine = row;
        hitColumn = at;
        return false;
    });
    if (hitLine >= 0)
        return finishFind(hitLine, hitColumn);
    find_.next = end;
    if (end < stop)
        return;
    if (find_.wrapped)
        return finishFind(-1, 0);
    find_.wrapped = true;
    find_.next = 0;
}

void PaneSearch::findBackwardSlice() {
    const LineStore& store = *find_.store;
    const TextMatcher& m = *find_.matcher;
    // Before wrapping: from the start up to the top. After: from the bottom
    // up to the start line, whose matches at or after the start column are due.
    const qsizetype stop = find_.wrapped ? find_.startLine : 0;
    const qsizetype lo = std::max(stop, find_.next - slice_);
    qsizetype hitLine = -1;
    qsizetype hitColumn = 0;
    const qsizetype startLine = find_.startLine;
    const bool limited = !find_.wrapped;
    const qsizetype startColumn = find_.startColumn;
    // Lines are read forwards; the last match of the slice is the one wanted.
    store.read(lo, find_.next, [&](qsizetype row, const LineView& line) {
        // One past the line's size sets no limit. Before the wrap, the start line yields only
        // matches left of the start column, so a match starting right there is passed over.
        const qsizetype before = limited && row == startLine ? startColumn : line.size() + 1;
        const qsizetype at = m.lastIndexIn(line, before);
        if (at >= 0) {
            hitLine = row;
            hitColumn = at;
        }
        // Reading on after a hit lets a later row overwrite an earlier one, which leaves the match
        // nearest the bottom of the slice.
        return true;
    });
    if (hitLine >= 0)
        return finishFind(hitLine, hitColumn);
    find_.next = lo;
    if (lo > stop)
        return;
    if (find_.wrapped)
        return finishFind(-1, 0);
    find_.wrapped = true;
    find_.next = store.count();
}

void PaneSearch::countSlice() {
    const TextMatcher& m = *count_.matcher;
    const qsizetype end = std::min(count_.end, count_.next + slice_);
    qsizetype total = 0;
    count_.store->read(count_.next, end, [&](qsizetype, const LineView& line) {
        total += m.countIn(line);
        return true;
    });
    count_.total += total;
    count_.next = end;
    if (end >= count_.end) {
        // Copied out because the reset clears it; resetting before the signal lets a slot start
        // another count.
        const qsizetype matches = count_.total;
        count_ = {};
        emit counted(matches);
    }
}

} // namespace bw
