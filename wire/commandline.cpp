#include "wire/commandline.h"

#include "wire/commandsafety.h"
#include "wire/cp1252.h"
#include "wire/rconrequest.h"
#include "wire/text.h"

namespace bw {

namespace {

bool isAscii(QChar c) {
    return c.unicode() < 0x80;
}

// The engines' tokenizers, one word at a time, over [pos, end) of a text:
// blanks between words, a "//" comment to the end, a quoted word up to its
// closing quote (or the end), a character of its own, or a word up to the next
// blank or such character. They differ only where the dialect rules say.
class Tokenizer {
public:
    Tokenizer(const DialectRules& rules, QStringView text, qsizetype from, qsizetype end)
        : rules_(rules), text_(text), pos_(from), end_(end) {}

    std::optional<CommandWord> next() {
        // The line splitter skips blanks before it hands the rest to the
        // word reader; the two need not agree on what a blank is.
        while (pos_ < end_ && blankBeforeWord(text_[pos_]))
            ++pos_;
        while (pos_ < end_ && blankInWord(text_[pos_]))
            ++pos_;
        if (pos_ >= end_)
            return std::nullopt;
        if (text_[pos_] == u'/' && pos_ + 1 < end_ && text_[pos_ + 1] == u'/') {
            pos_ = end_;
            return std::nullopt;
        }
        CommandWord word;
        word.from = pos_;
        if (text_[pos_] == u'"') {
            ++pos_;
            while (pos_ < end_) {
                const QChar c = text_[pos_++];
                if (rules_.escapedQuotes && c == u'\\' && pos_ < end_ && text_[pos_] == u'"') {
                    word.text += u'"';
                    ++pos_;
                    continue;
                }
                if (c == u'"')
                    break;
                word.text += c;
            }
            word.to = pos_;
            return word;
        }
        if (ownWord(text_[pos_])) {
            word.text = text_[pos_++];
            word.to = pos_;
            return word;
        }
        do
            ++pos_;
        while (pos_ < end_ && !blankInWord(text_[pos_]) && !ownWord(text_[pos_]));
        word.text = text_.sliced(word.from, pos_ - word.from).toString();
        word.to = pos_;
        return word;
    }

    CommandWords all() {
        CommandWords words;
        while (const std::optional<CommandWord> w = next())
            words << *w;
        return words;
    }

private:
    bool ownWord(QChar c) const { return isAscii(c) && QStringView(rules_.ownWords).contains(c); }
    bool blankInWord(QChar c) const {
        return c.unicode() <= u' ' || (!isAscii(c) && rules_.nonAscii == NonAscii::Blank);
    }
    bool blankBeforeWord(QChar c) const {
        return c.unicode() <= u' ' || (!isAscii(c) && rules_.nonAscii != NonAscii::InWords);
    }

    const DialectRules& rules_;
    QStringView text_;
    qsizetype pos_;
    qsizetype end_;
};

// Where the server's commands in `text` begin and end: at every ';' outside
// quotes where it runs each part on its own, else the whole text.
QList<std::pair<qsizetype, qsizetype>> commandParts(const DialectRules& rules, QStringView text) {
    QList<std::pair<qsizetype, qsizetype>> parts;
    if (!rules.runsEveryPart)
        return {{0, text.size()}};
    bool quoted = false;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'"')
            quoted = !quoted;
        else if (text[i] == u';' && !quoted) {
            parts.append({start, i});
            start = i + 1;
        }
    }
    parts.append({start, text.size()});
    return parts;
}

// One character (or surrogate pair) of `typed` at a time: as it comes back
// from the wire, and whether that is something else.
struct WireForm {
    QString text;
    QList<bool> replaced; // one per character of `text`
};

WireForm wireForm(Dialect dialect, QStringView typed) {
    WireForm out;
    const bool utf8 = rulesOf(dialect).utf8;
    for (qsizetype i = 0; i < typed.size();) {
        const qsizetype length =
            typed[i].isHighSurrogate() && i + 1 < typed.size() && typed[i + 1].isLowSurrogate() ? 2
                                                                                                : 1;
        const QStringView one = typed.sliced(i, length);
        const QByteArray bytes = text::encode(dialect, one);
        const QString back = utf8 ? QString::fromUtf8(bytes) : cp1252::decode(bytes);
        out.text += back;
        for (qsizetype k = 0; k < back.size(); ++k)
            out.replaced << (back != one);
        i += length;
    }
    return out;
}

// Whether `form`, as the argument of a command, is read back as `text` alone.
bool readsBackAs(Dialect dialect, const QString& form, QStringView text) {
    const std::optional<QList<CommandWords>> read =
        readCommand(dialect, QStringLiteral("x ") + form);
    return read && read->size() == 1 && read->first().size() == 2 &&
           read->first().at(1).text == text;
}

// The value as the operator wrote it after the name that ends at `from`: the
// next word as blanks alone end it, or the inside of its double quotes. A ';'
// that ends the word, on a server that runs every part on its own, ends the
// command rather than belonging to the value.
std::pair<qsizetype, qsizetype> writtenValue(const DialectRules& rules, QStringView text,
                                             qsizetype from, QString& value) {
    qsizetype i = from;
    while (i < text.size() && text[i].unicode() <= u' ')
        ++i;
    const qsizetype start = i;
    if (i < text.size() && text[i] == u'"') {
        const qsizetype close = text.indexOf(u'"', i + 1);
        const qsizetype end = close < 0 ? text.size() : close;
        value = text.sliced(i + 1, end - i - 1).toString();
        return {start, close < 0 ? end : end + 1};
    }
    while (i < text.size() && text[i].unicode() > u' ')
        ++i;
    value = text.sliced(start, i - start).toString();
    if (rules.runsEveryPart) {
        while (value.endsWith(u';'))
            value.chop(1);
    }
    return {start, i};
}

// Why the server reads `value` where `written` was meant.
QString whyMisread(const DialectRules& rules, const QString& written, const QString& value) {
    qsizetype i = 0;
    while (i < written.size() && i < value.size() && written[i] == value[i])
        ++i;
    const QChar c = i < written.size() ? written[i] : QChar();
    const auto ownWord = [&](QChar x) {
        return isAscii(x) && !x.isNull() && QStringView(rules.ownWords).contains(x);
    };
    const QString quoteIt = rules.quotesArguments
                                ? QStringLiteral("; put the value in double quotes")
                                : QStringLiteral(", and its requests cannot quote it");
    if (c == u';')
        return QStringLiteral("the server would run what follows ';' as a command of its own") +
               (rules.quotesArguments ? quoteIt : QString());
    // The split falls before such a character, or just after one that
    // starts the value.
    if (ownWord(c) || (i > 0 && ownWord(written[i - 1]))) {
        const QChar at = ownWord(c) ? c : written[i - 1];
        return QStringLiteral("the server would split the value at '") + at + u'\'' + quoteIt;
    }
    if (!c.isNull() && !isAscii(c) && rules.nonAscii == NonAscii::Blank)
        return QStringLiteral("the server would read a character outside ASCII as a blank") +
               quoteIt;
    if (!c.isNull() && !isAscii(c) && rules.nonAscii == NonAscii::DroppedBeforeWord)
        return QStringLiteral("the server would drop the characters outside ASCII that start "
                              "the value") +
               quoteIt;
    if (c == u'/' && i + 1 < written.size() && written[i + 1] == u'/')
        return QStringLiteral("the server would read '//' as the start of a comment") + quoteIt;
    return QStringLiteral("the server would read the value otherwise than it is written");
}

bool mentionsAny(QStringView text, const QStringList& names) {
    for (const QString& name : names) {
        if (text.contains(name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

VariableReading readVariablesAs(Dialect dialect, QStringView typed, const QStringList& names) {
    const DialectRules& rules = rulesOf(dialect);
    const WireForm wire = wireForm(dialect, typed);
    VariableReading out;
    const std::optional<QList<CommandWords>> commands = readCommand(dialect, wire.text);
    if (!commands) {
        if (mentionsAny(wire.text, names))
            out.problem = QStringLiteral("this server's requests cannot carry a '\"' inside the "
                                         "command, so what it would set is not known");
        return out;
    }
    for (const CommandWords& words : *commands) {
        QString name;
        for (const QString& n : names) {
            if (words.first().text.compare(n, Qt::CaseInsensitive) == 0)
                name = n;
        }
        // The name alone asks for the value.
        if (name.isEmpty() || words.size() < 2)
            continue;
        const QString value = words[1].text;
        out.values << VariableValue{name, value};
        if (!out.problem.isEmpty())
            continue;
        QString written;
        const auto [from, to] = writtenValue(rules, wire.text, words.first().to, written);
        if (written != value) {
            out.problem = whyMisread(rules, written, value);
            continue;
        }
        for (qsizetype i = from; i < to && i < wire.replaced.size(); ++i) {
            if (wire.replaced[i]) {
                out.problem = QStringLiteral("a character of the value cannot go to this server: "
                                             "it would get '?' in its place");
                break;
            }
        }
    }
    return out;
}

} // namespace

std::optional<QList<CommandWords>> readCommand(Dialect dialect, QStringView command) {
    const DialectRules& rules = rulesOf(dialect);
    qsizetype end = command.size();
    for (const char16_t stop : {u'\n', u'\r', u'\0'}) {
        if (const qsizetype at = command.indexOf(QChar(stop)); at >= 0 && at < end)
            end = at;
    }
    const QStringView line = command.first(end);
    if (!rules.quotesArguments && line.contains(u'"'))
        return std::nullopt;
    QList<CommandWords> commands;
    for (const auto& [from, to] : commandParts(rules, line)) {
        CommandWords words = Tokenizer(rules, line, from, to).all();
        if (rules.requotesWords) {
            // The server puts every word in quotes again and splits what that
            // makes once more: a word that holds a quote or ends in a
            // backslash does not come back whole.
            QString again;
            for (const CommandWord& w : std::as_const(words))
                again += u'"' + w.text + QStringLiteral("\" ");
            CommandWords reread = Tokenizer(rules, again, 0, again.size()).all();
            for (qsizetype i = 0; i < reread.size(); ++i) {
                reread[i].from = i < words.size() ? words[i].from : to;
                reread[i].to = i < words.size() ? words[i].to : to;
            }
            words = std::move(reread);
        }
        if (!words.isEmpty())
            commands << words;
    }
    return commands;
}

QString wireText(Dialect dialect, QStringView text) {
    return wireForm(dialect, text).text;
}

Argument commandArgument(Dialect dialect, QStringView text, ArgumentRole role) {
    const DialectRules& rules = rulesOf(dialect);
    if (const QStringList refused = refusedInCommand(text); !refused.isEmpty())
        return {std::nullopt, QStringLiteral("holds ") + refused.join(QStringLiteral(", "))};
    if (wireText(dialect, text) != text)
        return {std::nullopt, QStringLiteral("holds a character this server's text cannot carry")};
    if (role == ArgumentRole::SplitId) {
        if (text.isEmpty())
            return {std::nullopt, QStringLiteral("is empty")};
        if (text.contains(u' '))
            return {std::nullopt, QStringLiteral("holds a blank")};
        for (const QChar c : text) {
            if (!(isAscii(c) && (c.isLetterOrNumber() || c == u'_' || c == u':')))
                return {std::nullopt, QStringLiteral("holds ") + c};
        }
        return {text.toString(), {}};
    }
    // Free text is the rest of the line, as it is, to a server that does not
    // quote every word again.
    if (role == ArgumentRole::Text && !rules.requotesWords)
        return {text.toString(), {}};
    // The usual quoting first (quoted where any engine would split), checked
    // against this server's own reading; the other form where that fails.
    const QString bare = text.toString();
    const QString quoted = u'"' + bare + u'"';
    const std::optional<QString> usual = quoteArgument(text);
    QStringList forms;
    if (usual && *usual != bare)
        forms = {quoted, bare};
    else
        forms = {bare, quoted};
    for (const QString& form : std::as_const(forms)) {
        if (form == quoted && !rules.quotesArguments)
            continue;
        if (readsBackAs(dialect, form, text))
            return {form, {}};
    }
    if (!rules.quotesArguments)
        return {std::nullopt,
                QStringLiteral("would be split by this server, whose requests cannot quote it")};
    return {std::nullopt, QStringLiteral("cannot be quoted")};
}

VariableReading readVariables(std::optional<Dialect> dialect, QStringView typed,
                              const QStringList& names) {
    if (dialect)
        return readVariablesAs(*dialect, typed, names);
    // Until the dialect is known the line must mean the same to every one.
    VariableReading first;
    for (const Dialect d : kAllDialects) {
        VariableReading read = readVariablesAs(d, typed, names);
        if (!read.problem.isEmpty())
            return read;
        if (d == kAllDialects.front())
            first = std::move(read);
        else if (read.values != first.values)
            return {first.values, QStringLiteral("the server's dialect is not known yet, and the "
                                                 "dialects read this line differently")};
    }
    return first;
}

} // namespace bw
