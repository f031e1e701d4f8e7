// Text: strict UTF-8 checking against Qt's own conversion, and the colour
// code functions against each other.
#include "wire/text.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const bool valid = bw::text::isValidUtf8(bytes);
    // Valid UTF-8 survives a round trip through Qt unchanged; what we call
    // invalid never does (Qt replaces what it cannot read).
    if (valid != (QString::fromUtf8(bytes).toUtf8() == bytes))
        std::abort();
    const QString line = bw::text::decodeLine(bytes);
    if (valid && line != QString::fromUtf8(bytes))
        std::abort();
    if (!valid && line.size() != bytes.size())
        std::abort(); // Windows-1252: one character per byte
    QString joined;
    for (const bw::text::ColourRun& r : bw::text::colourRuns(line)) {
        if (r.text.isEmpty() || r.colour < -1 || r.colour > 9)
            std::abort();
        joined += r.text;
    }
    if (joined != bw::text::stripColours(line))
        std::abort();
    for (const bw::Dialect d : {bw::Dialect::Classic, bw::Dialect::Challenge, bw::Dialect::Plain})
        (void)bw::text::encode(d, line);
    return 0;
}
