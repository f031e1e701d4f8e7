#pragma once

#include "session/secrets.h"

#include <QStringList>
#include <cstdio>

namespace bw::cli {

// Where a run's text goes: answer lines to one stream, messages to the
// other, each prefixed with the program's name. Everything written is masked
// with the run's secrets, so no password leaves the program, not even inside
// a server's "Rcon:" log line echoed into an answer.
class Output {
public:
    Output(std::FILE* answers, std::FILE* messages, bool quiet);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    SecretRegistry& secrets() { return secrets_; }

    void answer(const QStringList& lines);
    // Said unless quiet.
    void status(const QString& message);
    void error(const QString& message);

private:
    void writeMessage(const QString& text);

    std::FILE* answers_;
    std::FILE* messages_;
    bool quiet_;
    SecretRegistry secrets_;
};

} // namespace bw::cli
