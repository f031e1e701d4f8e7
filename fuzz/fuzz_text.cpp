// Text: strict UTF-8 checking against Qt's own conversion, the per-line
// choice between UTF-8 and Windows-1252, and the colour code functions
// against each other.
#include "fuzzcheck.h"
#include "wire/cp1252.h"
#include "wire/text.h"

using namespace bw::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = bw::fuzz::bytes(data, size);
    const bool valid = bw::text::isValidUtf8(bytes);
    // Valid UTF-8 survives a round trip through Qt unchanged; what we call
    // invalid never does (Qt replaces what it cannot read).
    FUZZ_CHECK(valid == (QString::fromUtf8(bytes).toUtf8() == bytes));

    // Every byte value survives Windows-1252 both ways, one character each.
    const QString latin = bw::cp1252::decode(bytes);
    FUZZ_CHECK(latin.size() == bytes.size());
    FUZZ_CHECK(bw::cp1252::encode(latin) == bytes);

    const QString line = bw::text::decodeLine(bytes);
    // A NUL on the line is one the bytes carried, never one made by decoding
    // (an overlong C0 80 must not turn into one).
    FUZZ_CHECK(line.count(QChar(0)) == bytes.count('\0'));
    if (valid) {
        FUZZ_CHECK(line == QString::fromUtf8(bytes));
        FUZZ_CHECK(bw::text::encode(bw::Dialect::Challenge, line) == bytes);
        FUZZ_CHECK(bw::text::encode(bw::Dialect::Plain, line) == bytes);
    } else {
        FUZZ_CHECK(line == latin);
    }
    // One byte per character for the classic dialect, a pair of surrogates
    // being one character.
    const QByteArray classic = bw::text::encode(bw::Dialect::Classic, line);
    qsizetype characters = 0;
    for (qsizetype i = 0; i < line.size(); ++i, ++characters)
        if (line[i].isHighSurrogate() && i + 1 < line.size() && line[i + 1].isLowSurrogate())
            ++i;
    FUZZ_CHECK(classic.size() == characters);
    if (!valid)
        FUZZ_CHECK(classic == bytes);

    QString joined;
    for (const bw::text::ColourRun& r : bw::text::colourRuns(line)) {
        FUZZ_CHECK(!r.text.isEmpty() && r.colour >= -1 && r.colour <= 9);
        joined += r.text;
    }
    const QString stripped = bw::text::stripColours(line);
    FUZZ_CHECK(joined == stripped);
    FUZZ_CHECK(stripped.size() <= line.size());
    if (!line.contains(u'^'))
        FUZZ_CHECK(stripped == line);
    return 0;
}
