#pragma once

#include "console/linestore.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <memory>

namespace bw {

// Finds a text in stored lines. Latin-1 lines (nearly every log line) are
// searched as bytes, without turning each into a QString first; case is
// ignored by Unicode's simple case folding, as QString does.
class TextMatcher {
public:
    TextMatcher(const QString& needle, Qt::CaseSensitivity cs);

    bool isEmpty() const { return needle_.isEmpty(); }
    const QString& needle() const { return needle_; }
    Qt::CaseSensitivity caseSensitivity() const { return cs_; }
    qsizetype length() const { return needle_.size(); }

    // The first match in `line` that starts at or after `from`, or -1.
    qsizetype indexIn(const LineView& line, qsizetype from = 0) const;
    // The last match that starts before `before`, or -1.
    qsizetype lastIndexIn(const LineView& line, qsizetype before) const;
    // Matches in `line`, none of them overlapping.
    qsizetype countIn(const LineView& line) const;

private:
    qsizetype indexInBytes(const unsigned char* text, qsizetype size, qsizetype from) const;

    QString needle_;
    Qt::CaseSensitivity cs_;
    // The needle as Latin-1 bytes (folded when case is ignored); empty when
    // a character of it has no Latin-1 form, and Latin-1 lines then take the
    // general way.
    QByteArray bytes_;
    std::array<unsigned char, 256> fold_{};
    std::array<qsizetype, 256> shift_{};
};

// Searches a log pane's lines without ever holding up the window: the lines
// are read in slices of sliceLines() per pass of the event loop, from a
// zero-timer, so typing, painting and the network go on between slices, and
// a pane of millions of lines is searched as fast as the slices allow.
//
// One find and one count may run at once (the find's slices first); starting
// either again drops the one of its kind under way.
class PaneSearch : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kSliceLines = 50000;

    explicit PaneSearch(QObject* parent = nullptr);

    // The next match of `matcher` in `store`. Forwards: the first that starts
    // at or after (line, column), else the first from the top. Backwards: the
    // last that starts before (line, column), else the last from the bottom.
    // found() or notFound() tells.
    void find(const LineStore& store, std::shared_ptr<const TextMatcher> matcher, qsizetype line,
              qsizetype column, bool backward);
    // Every match in the store as it stands; counted() tells.
    void count(const LineStore& store, std::shared_ptr<const TextMatcher> matcher);
    void cancel();
    bool isFinding() const { return find_.active; }
    bool isCounting() const { return count_.active; }

    void setSliceLines(qsizetype lines) { slice_ = std::max<qsizetype>(1, lines); }
    qsizetype sliceLines() const { return slice_; }
    // Slices read since this search object was made (for the benchmark).
    qsizetype passes() const { return passes_; }

signals:
    void found(qsizetype line, qsizetype column);
    void notFound();
    void counted(qsizetype matches);

private:
    struct Find {
        bool active = false;
        bool backward = false;
        bool wrapped = false;
        qsizetype startLine = 0;
        qsizetype startColumn = 0;
        qsizetype next = 0; // forwards: next line to read; backwards: one past it
        const LineStore* store = nullptr;
        std::shared_ptr<const TextMatcher> matcher;
    };
    struct Count {
        bool active = false;
        qsizetype next = 0;
        qsizetype end = 0;
        qsizetype total = 0;
        const LineStore* store = nullptr;
        std::shared_ptr<const TextMatcher> matcher;
    };

    void pass();
    void findForwardSlice();
    void findBackwardSlice();
    void countSlice();
    void schedule();
    void finishFind(qsizetype line, qsizetype column);

    QTimer timer_;
    qsizetype slice_ = kSliceLines;
    qsizetype passes_ = 0;
    Find find_;
    Count count_;
};

} // namespace bw
