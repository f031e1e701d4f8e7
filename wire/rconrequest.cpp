/*
 * Builds the challenge request and the two newer forms of the rcon command, and quotes single
 * arguments for use inside a command. The builders join bytes without looking at them, so quoting
 * has to be done before the command is passed in.
 */
#include "wire/rconrequest.h"

namespace bw {

namespace {
const QByteArray kHeader("\xFF\xFF\xFF\xFF", 4);
}

QByteArray buildChallengeRequest() {
    return kHeader + QByteArrayLiteral("challenge rcon\n");
}

QByteArray buildChallengeCommand(quint32 challenge, const QByteArray& password,
                                 const QByteArray& command) {
    QByteArray d;
    // The fixed bytes take 13 and the number at most 10, so 32 covers both.
    d.reserve(32 + password.size() + command.size());
    d.append(kHeader);
    d.append("rcon ");
    d.append(QByteArray::number(challenge));
    d.append(" \"");
    d.append(password);
    d.append("\" ");
    d.append(command);
    return d;
}

QByteArray buildPlainCommand(const QByteArray& password, const QByteArray& command) {
    QByteArray d;
    d.reserve(16 + password.size() + command.size());
    d.append(kHeader);
    d.append("rcon \"");
    d.append(password);
    d.append("\" ");
    d.append(command);
    return d;
}

std::optional<QString> quoteArgument(QStringView argument) {
    // An empty argument left bare would vanish between the blanks around it.
    bool needsQuotes = argument.isEmpty();
    for (qsizetype i = 0; i < argument.size(); ++i) {
        const char16_t c = argument[i].unicode();
        if (c == u'"' || c < 0x20 || c == 0x7F)
            return std::nullopt;
        switch (c) {
        case u' ':
        case u'{':
        case u'}':
        case u'(':
        case u')':
        case u'\'':
        case u',':
        case u':':
        case u';':
            needsQuotes = true;
            break;
        case u'/':
            // A single slash stays bare, as in "maps/x"; "a//b" is quoted.
            if (i + 1 < argument.size() && argument[i + 1] == u'/')
                needsQuotes = true;
            break;
        default:
            break;
        }
    }
    if (!needsQuotes)
        return argument.toString();
    // Matters only once quotes are needed: "dir\" goes out bare, while "my dir\" is refused.
    if (argument.endsWith(u'\\'))
        return std::nullopt;
    return u'"' + argument.toString() + u'"';
}

} // namespace bw
