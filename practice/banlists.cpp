// The server's ban lists: the user-id filter (banid, removeid, listid,
// writeid) and the IP filter (addip, removeip, listip, writeip), with the
// engines' own answers. The Steam-era engine and the 2000-era one keep a
// filter address as four octets under a mask and show the minutes each entry
// was given; the open engine keeps an address and a prefix length, shows when
// an entry ends in seconds of its uptime, says most things only on its
// developer console (so nothing comes back over rcon), and bans only a player
// in the game, by the key its client sent.

#include "practice/practiceserver.h"

#include <QRegularExpression>

#include <algorithm>

namespace bw::practice {

namespace {

// The Steam-era engine's name for a player in its own lines.
QString engineName(const Player& p) {
    // All three values go in through one arg() call, so a player name that holds %2 is left as it
    // is. The result looks like Bob<7><STEAM_0:1:345><>.
    return QStringLiteral("%1<%2><%3><>").arg(p.name, QString::number(p.userId), p.uniqueId);
}

// Both prefixes are six characters long, and plainBanId() relies on that when it cuts them off.
bool isSteamOrValve(const QString& id) {
    return id.startsWith(QStringLiteral("STEAM_"), Qt::CaseInsensitive) ||
           id.startsWith(QStringLiteral("VALVE_"), Qt::CaseInsensitive);
}

QString octets(quint32 address, int width) {
    QStringList parts;
    for (int shift = 24; shift >= 0; shift -= 8)
        parts << QString::number((address >> shift) & 0xff).rightJustified(width, ' ');
    return parts.join('.');
}

quint32 ipv4(const QHostAddress& host) {
    bool ok = false;
    const quint32 address = host.toIPv4Address(&ok);
    return ok ? address : 0;
}

// A Steam-era filter address: up to four numbers, each ended by any one
// character; a number other than 0 must match, a 0 or a missing one matches
// anything. On failure, the rest of the text where it went wrong.
struct SteamFilter {
    std::optional<AddressBan> ban;
    QString badRest;
};
SteamFilter steamFilter(const QString& text) {
    AddressBan ban;
    ban.address = 0;
    ban.mask = 0;
    qsizetype at = 0;
    for (int i = 0; i < 4; ++i) {
        // Each turn must begin on a digit. An empty text fails here, and so does "10.", since the
        // step past the dot leaves nothing to read; in both cases the rest handed back is empty.
        if (at >= text.size() || text[at].unicode() < '0' || text[at].unicode() > '9')
            return {std::nullopt, text.mid(at)};
        const qsizetype start = at;
        while (at < text.size() && text[at].unicode() >= '0' && text[at].unicode() <= '9')
            ++at;
        // The number lands in a byte.
        const quint32 value = quint32(leadingInt(text.mid(start, at - start))) & 0xff;
        const int shift = 24 - 8 * i;
        ban.address |= value << shift;
        // A zero leaves its mask bits clear. 256 cut to a byte is zero too, so it also matches
        // anything.
        if (value != 0)
            ban.mask |= 0xffu << shift;
        // The text may end after any number. The octets not given stay zero in both address and
        // mask.
        if (at >= text.size())
            break;
        ++at;
    }
    return {ban, {}};
}

// An open-engine filter address: A.B.C.D, A.B.C (a /24), A.B (a /16), ...,
// each optionally with /prefix.
std::optional<AddressBan> plainFilter(const QString& text) {
    const QString addressPart = text.section('/', 0, 0);
    const bool hasPrefix = text.contains('/');
    const QString prefixPart = text.section('/', 1);
    QStringList parts = addressPart.split('.');
    // Trailing dots are allowed ("192.168./23"), empty parts elsewhere are not.
    while (parts.size() > 1 && parts.last().isEmpty())
        parts.removeLast();
    // Splitting an empty text still gives one empty part, which the number check in the loop turns
    // away.
    if (parts.isEmpty() || parts.size() > 4)
        return std::nullopt;
    AddressBan ban;
    ban.address = 0;
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        const uint value = parts[i].toUInt(&ok);
        // The first character must be a digit because toUInt() by itself would let leading white
        // space through. The isEmpty() test has to come before front().
        if (!ok || parts[i].isEmpty() || !parts[i].front().isDigit() || value > 255)
            return std::nullopt;
        ban.address |= value << (24 - 8 * i);
    }
    int prefix = 8 * int(parts.size());
    if (hasPrefix) {
        bool ok = false;
        prefix = prefixPart.toInt(&ok);
        if (!ok || prefix < 0 || prefix > 32)
            return std::nullopt;
    }
    // Prefix 0 is handled apart because shifting a 32-bit value by 32 is undefined in C++. A
    // prefix of 23 gives 255.255.254.0.
    ban.mask = prefix == 0 ? 0 : ~quint32(0) << (32 - prefix);
    ban.address &= ban.mask;
    return ban;
}

// Counts the one bits from the top and stops at the first zero, so it describes masks made by
// plainFilter(), whose ones are all in front.
int prefixLength(quint32 mask) {
    int bits = 0;
    while (bits < 32 && (mask & (0x80000000u >> bits)))
        ++bits;
    return bits;
}

// Whether `outer` takes in `inner`: the same network or a wider one.
bool includes(const AddressBan& outer, const AddressBan& inner) {
    return prefixLength(outer.mask) <= prefixLength(inner.mask) &&
           (inner.address & outer.mask) == outer.address;
}

const QString kPlainError = QStringLiteral("^1Error: ^7");

const QString kPlainAddIpUsage =
    QStringLiteral("Usage: addip <minutes> <ipaddress>\n"
                   "       addip <minutes> <ipaddress/CIDR>\n"
                   "Use 0 minutes for permanent\n"
                   "ipaddress A.B.C.D/24 is equivalent to A.B.C.0 and A.B.C\n"
                   "NOTE: IPv6 addresses only support prefix format!\n");
const QString kPlainRemoveIpUsage =
    QStringLiteral("Usage: removeip <ipaddress> [removeAll]\n"
                   "       removeip <ipaddress/CIDR> [removeAll]\n"
                   "Use removeAll to delete all ip filters which ipaddress or ipaddress/CIDR "
                   "includes\n");
const QString kPlainListIpUsage = QStringLiteral("Usage: listip [ipaddress]\n"
                                                 "       listip [ipaddress/CIDR]\n");
const QString kSteamAddIpUsage =
    QStringLiteral("Usage: addip <minutes> <ipaddress>\nUse 0 minutes for permanent\n");

} // namespace

// Just the host is masked here. The stored address must have no bits outside its mask, or nothing
// could match; steamFilter() and plainFilter() both see to that.
bool AddressBan::matches(const QHostAddress& host) const {
    return (ipv4(host) & mask) == address;
}

// Turns minutes into a point on the server's clock: 1.5 minutes is 90000 ms from now. For 0
// minutes the result is simply now, which is why permanent() is asked before an expiry is looked
// at.
Clock::ms PracticeServer::banExpiry(double minutes) const {
    return now() + Clock::ms(qint64(minutes * 60000.0));
}

// Seconds between the server's start and `at`, which may lie in the future, as a ban's end does.
double PracticeServer::uptime(Clock::ms at) const {
    return double((at - startedAt_).count()) / 1000.0;
}

// A ban whose end is exactly now counts as over, the same limit that idBanned() and
// addressBanned() use.
void PracticeServer::dropExpiredBans() {
    const Clock::ms t = now();
    idBans_.removeIf([&](const IdBan& b) { return !b.permanent() && b.expires <= t; });
    addressBans_.removeIf([&](const AddressBan& b) { return !b.permanent() && b.expires <= t; });
}

// With sv_lan on, every STEAM_ id gets one shared name, so STEAM_0:1:345 and STEAM_0:0:7 compare
// as equal and a ban on one covers both. Comparisons of ids must therefore pass both sides through
// here. Other dialects, and sv_lan at 0, keep the id unchanged.
QString PracticeServer::filterName(const QString& id) const {
    if (dialect_ != Dialect::Challenge || cvar(QStringLiteral("sv_lan")).toDouble() == 0.0)
        return id;
    if (id.startsWith(QStringLiteral("STEAM_"), Qt::CaseInsensitive))
        return QStringLiteral("STEAM_ID_LAN");
    if (id.startsWith(QStringLiteral("VALVE_"), Qt::CaseInsensitive))
        return QStringLiteral("VALVE_ID_LAN");
    return id;
}

// Ended entries may still be in the list, as they are removed when a ban command runs, so they are
// skipped here by their time.
bool PracticeServer::idBanned(const Player& p) const {
    const Clock::ms t = now();
    for (const IdBan& b : idBans_) {
        if (!b.permanent() && b.expires <= t)
            continue;
        if (dialect_ == Dialect::Plain) {
            // The open engine compares as far as the shorter of the two goes.
            const qsizetype n = qMin(b.id.size(), p.clientKey.size());
            // With a ban on "abcdef" and a client key "abc", the first three characters are
            // compared and the player counts as banned.
            if (b.id.left(n) == p.clientKey.left(n))
                return true;
        } else if (filterName(b.id).compare(filterName(p.uniqueId), Qt::CaseInsensitive) == 0) {
            return true;
        }
    }
    return false;
}

bool PracticeServer::addressBanned(const QHostAddress& address) const {
    const Clock::ms t = now();
    for (const AddressBan& b : addressBans_) {
        if ((b.permanent() || b.expires > t) && b.matches(address))
            return true;
    }
    return false;
}

void PracticeServer::dropPlayersMatching(const AddressBan& ban) {
    const QHostAddress loopback(QHostAddress::LocalHost);
    // Goes from the last player to the first, so a drop that shortens the list does not shift the
    // places still to be visited.
    for (int i = players_.size() - 1; i >= 0; --i) {
        // Players are all on 127.0.0.1; a bot has no address at all.
        if (!players_[i].bot && ban.matches(loopback))
            dropPlayer(i);
    }
}

// Gives the names as the lists show them, so under sv_lan different ids can appear here under the
// same name.
QStringList PracticeServer::bans() const {
    QStringList ids;
    for (const IdBan& b : idBans())
        ids << filterName(b.id);
    return ids;
}

// Filters a copy, which lets it stay const; the ended entries remain in idBans_ until
// dropExpiredBans() runs.
QList<IdBan> PracticeServer::idBans() const {
    const Clock::ms t = now();
    QList<IdBan> live = idBans_;
    live.removeIf([&](const IdBan& b) { return !b.permanent() && b.expires <= t; });
    return live;
}

QList<AddressBan> PracticeServer::addressBans() const {
    const Clock::ms t = now();
    QList<AddressBan> live = addressBans_;
    live.removeIf([&](const AddressBan& b) { return !b.permanent() && b.expires <= t; });
    return live;
}

QList<QHostAddress> PracticeServer::bannedAddresses() const {
    QList<QHostAddress> addresses;
    for (const AddressBan& b : addressBans())
        addresses << QHostAddress(b.address);
    return addresses;
}

void PracticeServer::unbanAddress(const QHostAddress& address) {
    addressBans_.removeIf([&](const AddressBan& b) { return b.matches(address); });
    for (auto it = failures_.begin(); it != failures_.end();) {
        if (it.key().startsWith(address.toString() + ':'))
            it = failures_.erase(it);
        else
            ++it;
    }
}

// Returns false just for a verb that is not a ban command. True means the verb was taken, even
// when it printed nothing or its arguments were refused. The verb is compared as given, so callers
// pass it in lower case.
bool PracticeServer::runBanCommand(const QString& verb, const Args& args) {
    static const QStringList kVerbs = {"banid", "removeid", "listid", "writeid",
                                       "addip", "removeip", "listip", "writeip"};
    if (!kVerbs.contains(verb))
        return false;
    // Must come before the handlers: they list entries and count slots straight from the stored
    // lists, so an ended ban would otherwise be shown and would take up a number for removeid.
    dropExpiredBans();
    if (dialect_ == Dialect::Plain) {
        // listid, writeid and writeip print only on the developer console;
        // removeid is silent too.
        if (verb == "banid")
            plainBanId(args);
        else if (verb == "removeid")
            plainRemoveId(args);
        else if (verb == "addip")
            plainAddIp(args);
        else if (verb == "listip")
            plainListIps(args);
        else if (verb == "removeip")
            plainRemoveIp(args);
        return true;
    }
    if (verb == "banid")
        banId(args);
    else if (verb == "removeid")
        removeId(args);
    else if (verb == "listid")
        listIds();
    else if (verb == "writeid")
        print(QStringLiteral("Writing banned.cfg.\n"));
    else if (verb == "addip")
        addIp(args);
    else if (verb == "removeip")
        removeIp(args);
    else if (verb == "listip")
        listIps();
    else if (verb == "writeip")
        print(QStringLiteral("Writing listip.cfg.\n"));
    return true;
}

// Runs a ban command directly and returns its replies joined into one text, decoded for the
// dialect in use.
QString PracticeServer::cmdBanList(const QString& command) {
    const QStringList words = command.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    QList<QByteArray> prints;
    redirect_ = &prints;
    runBanCommand(words.value(0).toLower(), Args{words, command.section(' ', 1)});
    // redirect_ points at a list local to this function, so it has to be cleared before returning
    // or it would dangle.
    redirect_ = nullptr;
    QString out;
    for (const QByteArray& piece : prints)
        out += decodeText(dialect_, piece);
    return out;
}

// ---- Steam-era (and 2000-era) ----

void PracticeServer::banId(const Args& args) {
    // Eight words is the most a full command can have: when the tokeniser cuts at colons,
    // STEAM_0:1:345 becomes five words, to which banid, the minutes and kick are added.
    if (args.count() < 3 || args.count() > 8) {
        print(QStringLiteral("Usage:  banid <minutes> <uniqueid or #userid> { kick }\n"));
        print(QStringLiteral("Use 0 minutes for permanent\n"));
        return;
    }
    double minutes = leadingFloat(args.at(1));
    // Negative minutes and text that is no number also end up here as 0, which means permanent.
    if (minutes < 0.01)
        minutes = 0.0;
    // Just the last word is looked at, because the place of kick depends on how many words the id
    // was cut into.
    const bool kick =
        args.count() >= 4 && args.at(args.count() - 1).compare("kick", Qt::CaseInsensitive) == 0;
    QString id = args.at(2);
    if (id.startsWith('#')) {
        // Accepts both "#7" and "# 7"; in the second form the number is a word of its own.
        const int userId = leadingInt(id.size() == 1 ? args.at(3) : id.mid(1));
        const int i = findPlayer(userId);
        if (i < 0 || players_[i].bot) {
            print(QStringLiteral("SV_BanId_f:  Couldn't find #userid %1\n").arg(quint32(userId)));
            return;
        }
        id = players_[i].uniqueId;
    } else {
        // Words 3 and 5 are the colons themselves, so the id's parts are at 2, 4 and 6.
        if (dialect_ == Dialect::Challenge && isSteamOrValve(id)) {
            // The tokeniser cut STEAM_0:1:345 at its colons.
            id = args.at(2) + ':' + args.at(4) + ':' + args.at(6);
        }
        // A player in the game is banned under the id the server has for it.
        for (const Player& p : std::as_const(players_)) {
            if (!p.bot && p.uniqueId.compare(id, Qt::CaseInsensitive) == 0) {
                id = p.uniqueId;
                break;
            }
        }
    }
    // The filter holds an id once; banning it again sets its minutes anew.
    const QString name = filterName(id);
    // Compares by filterName(), so under sv_lan a ban on a second Steam id takes over the entry of
    // the first and replaces its id.
    auto entry = std::find_if(idBans_.begin(), idBans_.end(), [&](const IdBan& b) {
        return filterName(b.id).compare(name, Qt::CaseInsensitive) == 0;
    });
    if (entry == idBans_.end()) {
        idBans_.append(IdBan{});
        // append() may move the list's storage, which makes the old iterator invalid, so it is
        // fetched again.
        entry = idBans_.end() - 1;
    }
    entry->id = id;
    entry->minutes = minutes;
    entry->expires = banExpiry(minutes);

    const QString reason = minutes == 0.0
                               ? QStringLiteral("permanently")
                               : QStringLiteral("for %1 minutes").arg(minutes, 0, 'f', 2);
    const bool logBans = cvar(QStringLiteral("sv_logbans")).toDouble() != 0.0;
    // Without kick the entry is stored but a matching player stays in the game.
    if (!kick) {
        if (logBans)
            logEvent(QStringLiteral("Ban: \"<><%1><>\" was banned \"%2\" by \"Console\"")
                         .arg(name, reason));
        return;
    }
    // The log line is written before the drop because it reads the player's data. The loop ends
    // after the first match, so under sv_lan one player is put out even when several share the
    // name.
    for (int i = 0; i < players_.size(); ++i) {
        if (players_[i].bot ||
            filterName(players_[i].uniqueId).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (logBans)
            logEvent(QStringLiteral("Ban: \"%1\" was kicked and banned \"%2\" by \"Console\"")
                         .arg(engineName(players_[i]), reason));
        dropPlayer(i);
        break;
    }
}

void PracticeServer::listIds() {
    if (idBans_.isEmpty()) {
        print(QStringLiteral("UserID filter list: empty\n"));
        return;
    }
    print(QStringLiteral("UserID filter list: %1 entries\n").arg(idBans_.size()));
    // The number shown is the one that "removeid #n" takes, and it moves when an earlier entry
    // goes.
    for (int i = 0; i < idBans_.size(); ++i) {
        const IdBan& b = idBans_[i];
        // The minutes the ban was given, not what is left of them. One pass
        // of arg(): an id may hold a %.
        const QString place = QString::number(i + 1);
        print(b.permanent()
                  ? QStringLiteral("%1 %2 : permanent\n").arg(place, filterName(b.id))
                  : QStringLiteral("%1 %2 : %3 min\n")
                        .arg(place, filterName(b.id), QString::number(b.minutes, 'f', 3)));
    }
}

void PracticeServer::removeId(const Args& args) {
    // Six words is removeid followed by an id cut at its colons into five; its parts are then at
    // 1, 3 and 5.
    if (args.count() != 2 && args.count() != 6) {
        print(QStringLiteral("Usage:  removeid <uniqueid | #slotnumber>\n"));
        return;
    }
    QString id = args.at(1);
    if (id.isEmpty()) {
        print(QStringLiteral("SV_RemoveId_f:  Id string is empty!\n"));
        return;
    }
    if (id.startsWith('#')) {
        // A place in the listid list, counted from 1.
        const int slot = leadingInt(id.mid(1));
        if (slot <= 0 || slot > idBans_.size()) {
            print(QStringLiteral("SV_RemoveId_f:  invalid slot #%1\n").arg(slot));
            return;
        }
        // Slots count from 1 and the list from 0. The entry is taken out whole because its id is
        // still needed for the reply.
        const IdBan removed = idBans_.takeAt(slot - 1);
        print(QStringLiteral("UserID filter removed for %1, id %2\n")
                  .arg(id, filterName(removed.id)));
        return;
    }
    if (dialect_ == Dialect::Challenge && isSteamOrValve(id))
        id = args.at(1) + ':' + args.at(3) + ':' + args.at(5);
    // Under sv_lan an id is found (and named) as STEAM_ID_LAN.
    id = filterName(id);
    // Removes the first entry found under that name and stops, so under sv_lan others with the
    // same name stay.
    for (int i = 0; i < idBans_.size(); ++i) {
        if (filterName(idBans_[i].id).compare(id, Qt::CaseInsensitive) != 0)
            continue;
        idBans_.removeAt(i);
        print(QStringLiteral("UserID filter removed for %1\n").arg(id));
        return;
    }
    print(QStringLiteral("removeid: couldn't find %1\n").arg(id));
}

void PracticeServer::addIp(const Args& args) {
    if (args.count() != 3) {
        print(kSteamAddIpUsage);
        return;
    }
    const double given = leadingFloat(args.at(1));
    const SteamFilter filter = steamFilter(args.at(2));
    if (!filter.ban) {
        print(QStringLiteral("Bad filter address: %1\n").arg(filter.badRest));
        print(QStringLiteral("Invalid IP address!\n") + kSteamAddIpUsage);
        return;
    }
    // A filter is the same when both address and mask agree. An existing one is updated in place
    // and the function returns, so players are dropped just for a new filter.
    for (AddressBan& b : addressBans_) {
        if (b.address == filter.ban->address && b.mask == filter.ban->mask) {
            // The same filter again takes the new minutes as given.
            b.minutes = given;
            b.expires = banExpiry(given);
            return;
        }
    }
    AddressBan ban = *filter.ban;
    // For a new filter, anything under 0.01 becomes 0, so -5 gives a permanent ban.
    ban.minutes = given < 0.01 ? 0.0 : given;
    ban.expires = banExpiry(ban.minutes);
    addressBans_ << ban;
    dropPlayersMatching(ban);
}

void PracticeServer::listIps() {
    if (addressBans_.isEmpty()) {
        print(QStringLiteral("IP filter list: empty\n"));
        return;
    }
    print(QStringLiteral("IP filter list:\n"));
    for (const AddressBan& b : std::as_const(addressBans_)) {
        // The mask is not shown; a zero octet in the list is one that matches anything.
        print(b.permanent() ? QStringLiteral("%1 : permanent\n").arg(octets(b.address, 3))
                            : QStringLiteral("%1 : %2 min\n")
                                  .arg(octets(b.address, 3))
                                  .arg(b.minutes, 0, 'f', 3));
    }
}

void PracticeServer::removeIp(const Args& args) {
    const SteamFilter filter = steamFilter(args.at(1));
    if (!filter.ban) {
        print(QStringLiteral("Bad filter address: %1\n").arg(filter.badRest));
        return;
    }
    for (int i = 0; i < addressBans_.size(); ++i) {
        if (addressBans_[i].address == filter.ban->address &&
            addressBans_[i].mask == filter.ban->mask) {
            addressBans_.removeAt(i);
            print(QStringLiteral("IP filter removed.\n"));
            return;
        }
    }
    print(QStringLiteral("removeip: couldn't find %1.\n").arg(args.at(1)));
}

// ---- The open engine ----

void PracticeServer::plainBanId(const Args& args) {
    const double minutes = leadingFloat(args.at(1));
    QString id = args.at(2);
    if (id.isEmpty())
        return; // the usage goes to the developer console only
    if (id.startsWith('#')) {
        print(kPlainError + QStringLiteral("banid: not supported\n"));
        return;
    }
    // What is left after the prefixes is compared with client keys: XASH_ab12 looks for a key
    // starting with "ab12", upper and lower case being distinct.
    if (isSteamOrValve(id))
        id = id.mid(6);
    if (id.startsWith(QStringLiteral("XASH_"), Qt::CaseInsensitive))
        id = id.mid(5);
    // Only a player in the game, found by the start of its client key.
    int index = -1;
    for (int i = 0; i < players_.size() && index < 0; ++i) {
        if (!players_[i].bot && players_[i].clientKey.startsWith(id))
            index = i;
    }
    if (index < 0) {
        print(kPlainError + QStringLiteral("banid: no such player with userid %1\n").arg(id));
        return;
    }
    // The ban holds the player's full key, however short the typed beginning was. Removing an
    // older entry with this key first keeps it in the list once.
    const QString key = players_[index].clientKey;
    idBans_.removeIf([&](const IdBan& b) { return b.id == key; });
    // The newest entry goes first.
    idBans_.prepend(IdBan{key, minutes, banExpiry(minutes)});
    // The player's name is logged before dropPlayer(), since it is read from the player's entry.
    if (args.at(args.count() - 1).compare("kick", Qt::CaseInsensitive) == 0) {
        logEvent(QStringLiteral("Kick: \"%1\" was kicked by \"Console\" (message \"Kicked and "
                                "banned\")")
                     .arg(engineName(players_[index])));
        dropPlayer(index);
    }
}

void PracticeServer::plainRemoveId(const Args& args) {
    // Unlike banid, this needs the whole key; a beginning of it removes nothing.
    QString id = args.at(1);
    if (id.startsWith('#')) {
        // A server slot: the key of the client in it.
        const int slot = leadingInt(id.mid(1));
        // Cleared so that a slot nobody holds leaves the id empty, and then nothing is removed.
        id.clear();
        for (const Player& p : std::as_const(players_)) {
            if (p.slot == slot)
                id = p.clientKey;
        }
    }
    if (!id.isEmpty())
        idBans_.removeIf([&](const IdBan& b) { return b.id == id; });
}

void PracticeServer::plainAddIp(const Args& args) {
    if (args.count() != 3) {
        print(kPlainAddIpUsage);
        return;
    }
    double minutes = leadingFloat(args.at(1));
    // The limit is 0.1 here, not the 0.01 of the Steam-era addip: 0.05 minutes is permanent.
    if (minutes < 0.1)
        minutes = 0.0;
    const std::optional<AddressBan> filter = plainFilter(args.at(2));
    if (!filter) {
        // Two prints, so two datagrams.
        print(QStringLiteral("Invalid IP address!\n"));
        print(kPlainAddIpUsage);
        return;
    }
    AddressBan ban = *filter;
    ban.minutes = minutes;
    ban.expires = banExpiry(minutes);
    // No look is taken for an equal filter, so giving one twice makes two entries. The newest
    // stands first, which decides what removeip finds first.
    addressBans_.prepend(ban);
    dropPlayersMatching(ban);
}

void PracticeServer::plainListIps(const Args& args) {
    if (args.count() > 2) {
        print(kPlainListIpUsage);
        return;
    }
    if (addressBans_.isEmpty()) {
        print(QStringLiteral("IP filter list is empty\n"));
        return;
    }
    std::optional<AddressBan> only;
    if (args.count() == 2) {
        only = plainFilter(args.at(1));
        if (!only) {
            print(QStringLiteral("Invalid IP address!\n"));
            print(kPlainListIpUsage);
            return;
        }
    }
    print(QStringLiteral("IP filter list:\n"));
    for (const AddressBan& b : std::as_const(addressBans_)) {
        if (only && !includes(*only, b))
            continue;
        // A timed entry shows when it ends, in seconds of uptime as a float,
        // though the engine calls them minutes.
        const QString until =
            b.permanent() ? QStringLiteral("permanent")
                          : QString::asprintf("%f minutes", double(float(uptime(b.expires))));
        // A five-minute ban given 100 seconds after the start ends at 400, so it is shown as
        // (400.000000 minutes).
        print(QStringLiteral("%1/%2 (%3)\n")
                  .arg(octets(b.address, 0))
                  .arg(prefixLength(b.mask))
                  .arg(until));
    }
}

void PracticeServer::plainRemoveIp(const Args& args) {
    if (args.count() != 2 && args.count() != 3) {
        print(kPlainRemoveIpUsage);
        return;
    }
    // The word must be spelled exactly like this; any other third word is accepted and has no
    // effect.
    const bool removeAll = args.count() == 3 && args.at(2) == "removeAll";
    const std::optional<AddressBan> filter = plainFilter(args.at(1));
    if (!filter) {
        print(QStringLiteral("Invalid IP address!\n"));
        print(kPlainRemoveIpUsage);
        return;
    }
    // The index moves on just past entries that are kept, since takeAt() brings the next one into
    // the same place. If no entry lies inside the filter, nothing is printed.
    for (int i = 0; i < addressBans_.size();) {
        if (!includes(*filter, addressBans_[i])) {
            ++i;
            continue;
        }
        const AddressBan b = addressBans_.takeAt(i);
        const QString until =
            b.permanent() ? QStringLiteral("permanent")
                          : QString::asprintf("%f minutes", double(float(uptime(b.expires))));
        print(QStringLiteral("%1/%2 (%3) removed.\n")
                  .arg(octets(b.address, 0))
                  .arg(prefixLength(b.mask))
                  .arg(until));
        // Without removeAll the first fitting entry goes and the rest stay, even equal ones.
        if (!removeAll)
            break;
    }
}

} // namespace bw::practice
