// Answer lines: users rows, map listings, and the checks on text that goes
// into composed commands.
#include "wire/bytelines.h"
#include "wire/commandsafety.h"
#include "wire/mapline.h"
#include "wire/rconrequest.h"
#include "wire/text.h"
#include "wire/usersrow.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray answer(reinterpret_cast<const char*>(data), qsizetype(size));
    bw::MapListReader readers[] = {bw::MapListReader(bw::Dialect::Classic),
                                   bw::MapListReader(bw::Dialect::Challenge),
                                   bw::MapListReader(bw::Dialect::Plain)};
    for (const QByteArray& bytes : bw::splitAnswerText(answer).lines) {
        const QString line = bw::text::decodeLine(bytes);
        (void)bw::classifyUsersLine(line);
        if (const auto row = bw::readUsersRow(line)) {
            if (row->name.size() > line.size())
                std::abort();
        }
        (void)bw::readUsersRowClassic(line);
        for (bw::MapListReader& r : readers) {
            const bw::MapLine m = r.read(line);
            if (!m.name.isEmpty() && !m.entry)
                std::abort();
        }
        const QStringList refused = bw::refusedInCommand(line);
        if (refused.isEmpty() != bw::isSafeInCommand(line))
            std::abort();
        if (const auto q = bw::quoteArgument(line)) {
            // A carried argument has quotes, if any, only at its two ends.
            const QStringView inner =
                q->startsWith(u'"') ? QStringView(*q).sliced(1).chopped(1) : QStringView(*q);
            if (inner.contains(u'"'))
                std::abort();
        }
    }
    return 0;
}
