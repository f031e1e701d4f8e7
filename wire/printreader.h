#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

// The open engine's answers: one `print` datagram per printed piece, and a
// piece may end inside a line, so lines are put together across datagrams.
namespace bw {

// What PrintReader gives back for one piece, or from finish().
struct PrintLines {
    // Complete lines, without their line feed, by the rules of
    // splitAnswerText: NULs are dropped, CR and every other byte stay.
    QList<QByteArray> lines;
    // How many of `lines` were longer than PrintReader::kMaxLine and were
    // cut to it, and how many bytes were cut from them altogether (NULs,
    // which are never part of a line, not counted).
    int cutLines = 0;
    qint64 cutBytes = 0;
};

// Reads the text of each `print` datagram of one answer (AnswerFrame::payload
// of a PlainPrint) in arrival order. Each call looks only at the bytes it is
// given, so the work grows with the bytes that arrive, however long the
// lines. An unfinished line is held up to kMaxLine bytes; what follows up to
// its line feed is dropped and counted in the PrintLines that gives the line.
class PrintReader {
public:
    // One line of the engine's console output is far shorter (its print
    // buffer is a few KiB); a longer one is not meant for reading.
    static constexpr qsizetype kMaxLine = 8192;

    // The lines this piece completes, the unfinished line held before it
    // first. An empty piece completes nothing (the session takes it for the
    // end of the answer and calls finish()).
    PrintLines read(QByteArrayView text);

    // The unfinished line, as the answer's last line, if it holds any byte;
    // then the reader is empty again, as new.
    PrintLines finish();

    // Whether an unfinished line holds any byte (so finish() gives a line).
    bool hasUnfinishedLine() const { return !line_.isEmpty(); }

    // Every byte looked at since the reader was made: the work done so far.
    // Each byte given to read() is looked at once.
    qint64 scannedBytes() const { return scanned_; }

private:
    void take(QByteArrayView bytes);
    void endLine(PrintLines& out);

    QByteArray line_; // the unfinished line, at most kMaxLine bytes
    qint64 cut_ = 0;  // bytes cut from it
    qint64 scanned_ = 0;
};

} // namespace bw
