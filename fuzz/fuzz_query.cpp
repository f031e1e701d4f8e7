// Server query answers as they arrive on the book's status socket: whatever
// comes, the reading is bounded (no field longer than its cap, counts within a
// byte, a challenge exactly four bytes), and an answer read and sent again
// reads back the same.
#include "fuzzcheck.h"
#include "wire/serverquery.h"

using namespace bw::query;

namespace {

bool fieldFits(const QString& s) {
    return s.size() <= kMaxField && !bw::fuzz::hasNul(s);
}

bool countFits(int n) {
    return n >= 0 && n <= 255;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray datagram = bw::fuzz::bytes(data, size);
    const Answer a = readAnswer(datagram);
    if (datagram.size() > kMaxAnswer || !datagram.startsWith("\xFF\xFF\xFF\xFF"))
        FUZZ_CHECK(a.kind == Answer::Kind::None);
    switch (a.kind) {
    case Answer::Kind::None:
        FUZZ_CHECK(a == Answer{});
        break;
    case Answer::Kind::Challenge:
        FUZZ_CHECK(a.challenge.size() == kChallengeSize);
        FUZZ_CHECK(datagram.endsWith(a.challenge));
        FUZZ_CHECK(readAnswer(challengeAnswer(a.challenge)) == a);
        break;
    case Answer::Kind::Info:
    case Answer::Kind::OlderInfo: {
        const ServerInfo& i = a.info;
        FUZZ_CHECK(a.challenge.isEmpty());
        for (const QString* s : {&i.name, &i.map, &i.folder, &i.game})
            FUZZ_CHECK(fieldFits(*s));
        FUZZ_CHECK(countFits(i.players) && countFits(i.maxPlayers) && countFits(i.bots));
        // Sent again as UTF-8, the fields read back unchanged when they still
        // fit their cap in that encoding.
        bool fits = true;
        for (const QString* s : {&i.name, &i.map, &i.folder, &i.game})
            fits = fits && s->toUtf8().size() <= kMaxField;
        if (fits) {
            const QByteArray again = a.kind == Answer::Kind::Info
                                         ? infoAnswer(i)
                                         : olderInfoAnswer(i, "127.0.0.1:27015");
            FUZZ_CHECK(readAnswer(again) == a);
        }
        break;
    }
    }
    return 0;
}
