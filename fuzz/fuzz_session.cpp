// The live console's handling of what arrives: rcon datagrams through the
// classic splitter to the answer handler, log datagrams through the log
// reader to the log line handler, as the session wires them. Whatever the
// datagrams hold, no pane line, roster entry or map carries a NUL or a byte
// FF from the wire. A surviving FF would read as U+00FF (it is never valid
// UTF-8, so its line reads as Windows-1252); a U+00FF is only text when the
// input holds its UTF-8 form C3 BF, possibly with dropped bytes between.
//
// Input: datagrams separated by byte 01; each starts with a control byte:
// bit 0 picks the log port over the rcon socket, bit 1 sets the console
// waiting for a marker, as it does during the connection sequence, bit 2
// reads answers as the open engine's (its status table fills the roster),
// bit 5 as the Steam-era engine's; bit 3 reads the datagram's lines as the
// whole answer to a quiet players question, bit 4 as one cut short. A quiet
// answer complete by its own count leaves the roster holding exactly the
// rows it counts.
#include "fuzzcheck.h"
#include "platform/beeper.h"
#include "session/consolestate.h"
#include "session/logline.h"
#include "session/logreader.h"
#include "session/output.h"
#include "session/replyhandler.h"
#include "session/roster.h"
#include "wire/bytelines.h"
#include "wire/cp1252.h"
#include "wire/rcondatagram.h"
#include "wire/text.h"
#include "wire/usersrow.h"

#include <QStringListModel>
#include <algorithm>
#include <optional>

using namespace bw::fuzz;

namespace {

bool utf8Ydiaeresis = false; // the input holds the bytes C3 and BF

bool fromWireMarks(const QString& s) {
    return s.contains(QChar(0)) || (!utf8Ydiaeresis && s.contains(QChar(0xFF)));
}

class CheckingOutput final : public bw::SessionOutput {
public:
    void line(bw::LineKind kind, const QString& text) override {
        FUZZ_CHECK(!fromWireMarks(text));
        FUZZ_CHECK(kind <= bw::LineKind::LogLine);
        ++lines;
    }
    void chat(const bw::ChatLine& line) override {
        FUZZ_CHECK(!fromWireMarks(line.name));
        FUZZ_CHECK(!fromWireMarks(line.message));
        ++talk;
    }
    int lines = 0;
    int talk = 0;
};

class SilentBeeper final : public bw::Beeper {
public:
    void beep() override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input = bytes(data, size);
    utf8Ydiaeresis = input.contains('\xC3') && input.contains('\xBF');
    CheckingOutput panes;
    SilentBeeper beeper;
    bw::ConsoleState state;
    bw::Roster roster;
    QStringListModel maps;
    bw::ReplyHandler replies(state, roster, maps, panes);
    bw::SystemClock clock;
    bw::LogLineHandler loglines(roster, panes, beeper, clock);

    bw::Dialect dialect = bw::Dialect::Classic;
    for (const QByteArray& piece : input.split('\x01')) {
        if (piece.isEmpty())
            continue;
        const uchar control = uchar(piece[0]);
        const QByteArray datagram = piece.mid(1);
        state.waiting = control & 2;
        const bw::Dialect wanted = control & 4    ? bw::Dialect::Plain
                                   : control & 32 ? bw::Dialect::Challenge
                                                  : bw::Dialect::Classic;
        if (wanted != dialect)
            replies.setDialect(dialect = wanted);
        if (control & 1) {
            bw::readLogDatagram(datagram, panes, state,
                                [&](const QString& line) { loglines.logLine(line); });
        } else if (control & 8) {
            const bw::ByteLines split = bw::splitRconAnswer(datagram);
            QStringList lines;
            for (const QByteArray& line : split.lines)
                lines << bw::text::decodeLine(line);
            const bool whole = replies.quietAnswerWhole(lines);
            std::optional<int> count;
            for (const QString& line : lines) {
                if (const std::optional<int> footer = bw::usersFooterCount(line))
                    count = footer;
            }
            const bool cutShort = control & 16;
            replies.readQuietAnswer(lines, cutShort);
            FUZZ_CHECK(!whole || count);
            if (whole && !cutShort)
                FUZZ_CHECK(roster.count() == std::min(*count, bw::Roster::kMaxRows));
        } else {
            // As ConsoleSession reads a classic answer.
            const bw::ByteLines split = bw::splitRconAnswer(datagram);
            for (const QByteArray& line : split.lines)
                replies.answerLine(bw::text::decodeLine(line));
            const QString rest = bw::text::decodeLine(split.remainder);
            if (!bw::isBlank(rest))
                panes.line(bw::LineKind::Answer, rest);
        }
        FUZZ_CHECK(roster.rowCount() == roster.count());
        FUZZ_CHECK(roster.count() <= bw::Roster::kMaxRows);
    }
    for (int i = 0; i < roster.count(); ++i) {
        FUZZ_CHECK(!fromWireMarks(roster.name(i)));
        FUZZ_CHECK(!fromWireMarks(roster.uniqueId(i)));
        FUZZ_CHECK(!fromWireMarks(roster.userId(i)));
    }
    for (const QString& map : maps.stringList())
        FUZZ_CHECK(!fromWireMarks(map));
    return 0;
}
