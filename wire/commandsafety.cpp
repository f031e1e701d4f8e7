/*
 * Screens command text at two strictnesses: composed pieces are checked one UTF-16 unit at a time
 * and every refused kind is named, while a whole typed command gets only the first problem found.
 */
#include "wire/commandsafety.h"

namespace bw {

namespace {

QString describe(char16_t c) {
    switch (c) {
    case u';':
        return QStringLiteral(";");
    case u'"':
        return QStringLiteral("\"");
    case u'\r':
        return QStringLiteral("CR");
    case u'\n':
        return QStringLiteral("LF");
    case u'\t':
        return QStringLiteral("TAB");
    case 0:
        return QStringLiteral("NUL");
    case 0x7F:
        return QStringLiteral("DEL");
    default:
        // Padded to four hex digits and upper-cased, so 0x1f reads U+001F.
        return QStringLiteral("U+%1").arg(uint(c), 4, 16, QLatin1Char('0')).toUpper();
    }
}

// Blanks pass, as does everything from U+00A0 up, surrogate halves included.
bool refused(char16_t c) {
    return c == u';' || c == u'"' || c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

} // namespace

QStringList refusedInCommand(QStringView text) {
    QStringList out;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (!refused(c))
            continue;
        QString d = describe(c);
        if (!out.contains(d))
            out.append(std::move(d));
    }
    return out;
}

std::optional<QString> commandProblem(QStringView command) {
    // Trimming strips line ends too, so a lone LF is reported as empty, not as a line end.
    if (command.trimmed().isEmpty())
        return QStringLiteral("a command is empty");
    if (command.contains(u'\n') || command.contains(u'\r'))
        return QStringLiteral("a command holds a line end; give each command on its own");
    if (command.contains(QChar(0)))
        return QStringLiteral("a command holds a NUL character");
    return std::nullopt;
}

} // namespace bw
