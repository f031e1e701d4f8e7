#include "session/playercommands.h"

#include "wire/banlist.h"
#include "wire/commandline.h"
#include "wire/text.h"

#include <QRegularExpression>
#include <optional>

namespace bw {

namespace {

// An IPv4 address as addip takes it: four numbers of at most three digits.
bool isIpv4(const QString& host) {
    static const QRegularExpression shape(QStringLiteral("^\\d{1,3}(\\.\\d{1,3}){3}$"));
    return shape.match(host).hasMatch();
}

// The unique ids a server gives before it knows the real one.
bool isPendingId(const QString& id) {
    return id == u"STEAM_ID_PENDING" || id == u"VALVE_ID_PENDING";
}

const QString kNoPlayer = QStringLiteral("No player is selected");
const QString kNoUserId =
    QStringLiteral("No user id yet: the server has not named this player's id");

// Writes the arguments of one command in turn; the first that cannot go
// safely ends the composing with its red line.
class Composer {
public:
    explicit Composer(Dialect dialect) : dialect_(dialect) {}
    std::optional<QString> argument(const QString& what, const QString& text,
                                    ArgumentRole role = ArgumentRole::Word) {
        const Argument a = commandArgument(dialect_, text, role);
        if (!a.written && refusal_.isEmpty())
            refusal_ = QStringLiteral("Not sent: ") + what + u' ' + a.problem;
        return a.written;
    }
    // The reason as it goes after the player in a kick: nothing, or a blank
    // and the rest of the line (one quoted argument to a server that quotes
    // every word again).
    std::optional<QString> reason(const QString& reason) {
        const QString text = reason.trimmed();
        if (text.isEmpty())
            return QString();
        const std::optional<QString> written =
            argument(QStringLiteral("the reason"), text, ArgumentRole::Text);
        if (!written)
            return std::nullopt;
        return u' ' + *written;
    }
    PlayerCommands refused() const { return {{}, refusal_}; }

private:
    Dialect dialect_;
    QString refusal_;
};

PlayerCommands refused(const QString& line) {
    return {{}, line};
}

} // namespace

QString kickRefusal(Dialect dialect, const Player* player) {
    if (!player)
        return kNoPlayer;
    if (player->userId.isEmpty() && !rulesOf(dialect).kicksByName)
        return kNoUserId;
    return {};
}

QString banRefusal(Dialect dialect, const Player* player) {
    if (!player)
        return kNoPlayer;
    if (!rulesOf(dialect).bansLastingIds)
        return QStringLiteral("This server bans by id only players in the game, by a user id "
                              "its player table does not show");
    if (player->uniqueId.isEmpty() || isPendingId(player->uniqueId))
        return QStringLiteral("No unique id yet: the server has not validated this player");
    if (player->userId.isEmpty())
        return kNoUserId;
    return {};
}

QString banAddressRefusal(Dialect, const Player* player) {
    if (!player)
        return kNoPlayer;
    if (player->host().isEmpty())
        return QStringLiteral("No address: the server has not listed this player's address");
    return {};
}

PlayerCommands kickCommands(Dialect dialect, const Player& player, const QString& reason) {
    Composer c(dialect);
    QString whom;
    if (player.userId.isEmpty()) {
        // Only a server that lists players without user ids kicks by name.
        if (!rulesOf(dialect).kicksByName)
            return {};
        const std::optional<QString> name =
            c.argument(QStringLiteral("the player's name"), player.name);
        if (!name)
            return c.refused();
        whom = *name;
    } else {
        if (!text::isDecimal(player.userId))
            return {};
        const std::optional<QString> id =
            c.argument(QStringLiteral("the player's user id"), u'#' + player.userId);
        if (!id)
            return c.refused();
        whom = *id;
    }
    const std::optional<QString> why = c.reason(reason);
    if (!why)
        return c.refused();
    return {{QStringLiteral("kick ") + whom + *why}, {}};
}

PlayerCommands banCommands(Dialect dialect, const Player& player, int minutes) {
    if (minutes < 0)
        return {};
    if (player.uniqueId.isEmpty())
        return refused(player.name + QStringLiteral(" has no id to ban"));
    if (!rulesOf(dialect).bansLastingIds)
        return refused(QStringLiteral("Not sent: ") + banRefusal(dialect, &player));
    if (!text::isDecimal(player.userId))
        return {};
    Composer c(dialect);
    // banid joins the pieces of a Steam id again: the id goes bare.
    const std::optional<QString> id =
        c.argument(QStringLiteral("the player's id"), player.uniqueId, ArgumentRole::SplitId);
    if (!id)
        return c.refused();
    const std::optional<QString> user =
        c.argument(QStringLiteral("the player's user id"), u'#' + player.userId);
    if (!user)
        return c.refused();
    PlayerCommands out{
        {QStringLiteral("banid %1 ").arg(minutes) + *id, QStringLiteral("kick ") + *user}, {}};
    if (minutes == 0)
        out.commands << QStringLiteral("writeid");
    return out;
}

PlayerCommands banAddressCommands(Dialect dialect, const Player& player, int minutes) {
    if (minutes < 0)
        return {};
    const QString host = player.host();
    if (host.isEmpty())
        return refused(QStringLiteral("Not sent: ") + banAddressRefusal(dialect, &player));
    Composer c(dialect);
    const std::optional<QString> address = c.argument(QStringLiteral("the player's address"), host);
    if (!address)
        return c.refused();
    if (!isIpv4(host))
        return refused(QStringLiteral("Not sent: the player's address is no IPv4 address: ") +
                       host);
    PlayerCommands out{{QStringLiteral("addip %1 ").arg(minutes) + *address}, {}};
    if (minutes == 0)
        out.commands << QStringLiteral("writeip");
    return out;
}

namespace {

PlayerCommands liftBan(Dialect dialect, const QString& target, const QString& removeCommand,
                       const QString& writeCommand) {
    // The ban lists hold only what can go back as one argument; checked again
    // here by the dialect's rule: an id goes bare, for the engine joins the
    // pieces of a Steam id again.
    const bool id = isIdBanTarget(target);
    if (!id && !isAddressBanTarget(target))
        return {};
    const Argument written =
        commandArgument(dialect, target, id ? ArgumentRole::SplitId : ArgumentRole::Word);
    if (!written.written)
        return {};
    return {{removeCommand + u' ' + *written.written, writeCommand}, {}};
}

} // namespace

PlayerCommands removeIdCommands(Dialect dialect, const QString& target) {
    return liftBan(dialect, target, QStringLiteral("removeid"), QStringLiteral("writeid"));
}

PlayerCommands removeAddressCommands(Dialect dialect, const QString& target) {
    return liftBan(dialect, target, QStringLiteral("removeip"), QStringLiteral("writeip"));
}

} // namespace bw
