#include "wire/serverquery.h"

#include "wire/text.h"

#include <algorithm>
#include <optional>

namespace bw::query {

namespace {

const QByteArray kHeader("\xFF\xFF\xFF\xFF", 4);
const QByteArray kRequestText("TSource Engine Query");

// Reads the fields of one answer in order; any read past the end fails, and
// the reader stays failed.
class FieldReader {
public:
    explicit FieldReader(QByteArrayView bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }
    bool atEnd() const { return at_ >= bytes_.size(); }

    std::optional<int> byte() {
        if (!ok_ || at_ >= bytes_.size()) {
            ok_ = false;
            return std::nullopt;
        }
        return static_cast<unsigned char>(bytes_[at_++]);
    }

    void skip(qsizetype n) {
        if (!ok_ || bytes_.size() - at_ < n)
            ok_ = false;
        else
            at_ += n;
    }

    // A NUL-terminated string, of which at most kMaxField bytes are kept.
    QString string() {
        if (!ok_)
            return {};
        const qsizetype end = bytes_.indexOf('\0', at_);
        if (end < 0) {
            ok_ = false;
            return {};
        }
        QByteArrayView field = bytes_.sliced(at_, end - at_);
        at_ = end + 1;
        if (field.size() > kMaxField) {
            qsizetype cut = kMaxField;
            // Never in the middle of a UTF-8 sequence, which would make the
            // whole field read as Windows-1252.
            while (cut > 0 && (static_cast<unsigned char>(field[cut]) & 0xC0) == 0x80)
                --cut;
            field = field.first(cut);
        }
        return text::decodeLine(field);
    }

private:
    QByteArrayView bytes_;
    qsizetype at_ = 0;
    bool ok_ = true;
};

void appendString(QByteArray& out, const QString& s) {
    out += s.toUtf8();
    out += '\0';
}

char countByte(int n) {
    return static_cast<char>(std::clamp(n, 0, 255));
}

Answer readInfo(FieldReader& r) {
    Answer a;
    r.byte(); // protocol
    a.info.name = r.string();
    a.info.map = r.string();
    a.info.folder = r.string();
    a.info.game = r.string();
    r.skip(2); // app id
    const auto players = r.byte();
    const auto maxPlayers = r.byte();
    const auto bots = r.byte();
    if (!r.ok())
        return {};
    a.kind = Answer::Kind::Info;
    a.info.players = *players;
    a.info.maxPlayers = *maxPlayers;
    a.info.bots = *bots;
    return a;
}

Answer readOlderInfo(FieldReader& r) {
    Answer a;
    r.string(); // the address the server thinks it has
    a.info.name = r.string();
    a.info.map = r.string();
    a.info.folder = r.string();
    a.info.game = r.string();
    const auto players = r.byte();
    const auto maxPlayers = r.byte();
    if (!r.ok())
        return {};
    a.kind = Answer::Kind::OlderInfo;
    a.info.players = *players;
    a.info.maxPlayers = *maxPlayers;
    // The rest only leads to the bot count at the very end; an answer that
    // stops short of it still tells everything else.
    r.byte();  // protocol
    r.skip(3); // server type, environment, visibility
    if (const auto mod = r.byte(); mod == 1) {
        r.string();                // mod's web page
        r.string();                // mod's download address
        r.skip(1 + 4 + 4 + 1 + 1); // NUL, version, size, type, own library
    }
    r.skip(1); // VAC
    if (const auto bots = r.byte(); r.ok())
        a.info.bots = *bots;
    return a;
}

} // namespace

QByteArray infoRequest(QByteArrayView challenge) {
    QByteArray out = kHeader + kRequestText;
    out += '\0';
    out += challenge.toByteArray();
    return out;
}

Answer readAnswer(QByteArrayView datagram) {
    if (datagram.size() < 5 || datagram.size() > kMaxAnswer || !datagram.startsWith(kHeader))
        return {};
    const char type = datagram[4];
    FieldReader r(datagram.sliced(5));
    switch (type) {
    case 'A':
        if (datagram.size() != 5 + kChallengeSize)
            return {};
        return {Answer::Kind::Challenge, datagram.sliced(5).toByteArray(), {}};
    case 'I':
        return readInfo(r);
    case 'm':
        return readOlderInfo(r);
    default:
        return {};
    }
}

QByteArray challengeAnswer(QByteArrayView challenge) {
    return kHeader + 'A' + challenge.toByteArray();
}

QByteArray infoAnswer(const ServerInfo& info, int protocol, const QByteArray& version) {
    QByteArray out = kHeader + 'I';
    out += countByte(protocol);
    for (const QString* s : {&info.name, &info.map, &info.folder, &info.game})
        appendString(out, *s);
    out += QByteArray(2, '\0'); // app id: 0, Half-Life
    out += countByte(info.players);
    out += countByte(info.maxPlayers);
    out += countByte(info.bots);
    out += "dl";                // dedicated, Linux
    out += QByteArray(2, '\0'); // public, not secured
    out += version;
    out += '\0';
    return out;
}

QByteArray olderInfoAnswer(const ServerInfo& info, const QByteArray& address, int protocol) {
    QByteArray out = kHeader + 'm';
    out += address;
    out += '\0';
    for (const QString* s : {&info.name, &info.map, &info.folder, &info.game})
        appendString(out, *s);
    out += countByte(info.players);
    out += countByte(info.maxPlayers);
    out += countByte(protocol);
    out += "dl";
    out += '\0'; // public
    out += '\0'; // not a mod
    out += '\0'; // not secured
    out += countByte(info.bots);
    return out;
}

} // namespace bw::query
