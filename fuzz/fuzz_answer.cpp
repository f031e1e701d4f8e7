// Rcon answers: framing, split pieces and both answer splitters. The input is
// several datagrams separated by a marker byte sequence, so the joiner sees
// pieces arriving in any order.
#include "wire/answerframe.h"
#include "wire/bytelines.h"
#include "wire/text.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray all(reinterpret_cast<const char*>(data), qsizetype(size));
    bw::SplitJoiner joiner(3);
    for (const QByteArray& datagram : all.split('\x01')) {
        bw::AnswerFrame f = bw::classifyAnswer(datagram);
        if (f.kind == bw::AnswerKind::SplitPiece) {
            const auto joined = joiner.add(f);
            if (!joined)
                continue;
            f = bw::classifyAnswer(*joined);
            if (f.kind == bw::AnswerKind::SplitPiece)
                std::abort(); // a joined datagram is never a piece again
        }
        if (joiner.pendingSequences() > 3)
            std::abort();
        for (const QByteArray& l : bw::splitAnswerText(f.payload).lines)
            (void)bw::text::decodeLine(l);
        for (const QByteArray& l : bw::splitRconAnswer(datagram).lines)
            (void)bw::text::decodeLine(l);
    }
    return 0;
}
