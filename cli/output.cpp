#include "cli/output.h"

#include "session/palette.h"

namespace bw::cli {

namespace {

void write(std::FILE* to, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
}

} // namespace

Output::Output(std::FILE* answers, std::FILE* messages, bool quiet)
    : answers_(answers), messages_(messages), quiet_(quiet) {}

void Output::answer(const QStringList& lines) {
    if (quiet_)
        return;
    for (const QString& line : lines)
        write(answers_, masking_.mask(line) + u'\n');
    // A script reading the answers as they come must not wait for the end.
    std::fflush(answers_);
}

void Output::status(const QString& message) {
    if (!quiet_)
        writeMessage(masking_.mask(message));
}

void Output::error(const QString& message) {
    writeMessage(masking_.mask(message));
}

void Output::writeMessage(const QString& maskedText) {
    write(messages_, QStringLiteral("bellwick-rcon: ") + maskedText + u'\n');
    std::fflush(messages_);
}

void Output::SessionLines::addline(const QString& text, int colour) {
    if (colour != colour::Red)
        return;
    QString message = text;
    if (message.startsWith(QStringLiteral("!> ")))
        message.remove(0, 3);
    out_.writeMessage(message);
}

} // namespace bw::cli
