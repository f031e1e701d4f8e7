/*
 * Formats and writes a run's text. Lines are masked just before they are written, so a password
 * must be registered through secrets() before any text that may hold it arrives. Quiet drops
 * answers and status messages but not errors.
 */
#include "cli/output.h"

namespace bw::cli {

namespace {

void write(std::FILE* to, const QString& text) {
    // The length must be that of the UTF-8 bytes, as "é" is one QString unit but two bytes.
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
        write(answers_, secrets_.mask(line) + u'\n');
    // A script reading the answers as they come must not wait for the end.
    std::fflush(answers_);
}

void Output::status(const QString& message) {
    if (!quiet_)
        writeMessage(message);
}

void Output::error(const QString& message) {
    writeMessage(message);
}

void Output::writeMessage(const QString& text) {
    write(messages_, QStringLiteral("bellwick-rcon: ") + secrets_.mask(text) + u'\n');
    std::fflush(messages_);
}

} // namespace bw::cli
