#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace bw {

// Message boxes, all titled with the application title "Bellwick". None of
// them blocks: the call shows the box and returns, and what follows the
// operator's answer runs from the callback, so no handler ever runs nested
// inside another while a box is up.
class Dialogs {
public:
    using Closed = std::function<void()>;
    using Answered = std::function<void(bool yes)>;

    virtual ~Dialogs() = default;
    // OK button, no icon. `closed` (may be empty) runs once it is closed.
    virtual void message(const QString& text, Closed closed) = 0;
    // OK button, information icon.
    virtual void information(const QString& text, Closed closed) = 0;
    // Yes and No with the question icon, Yes the default; `answered` gets true
    // for Yes. Closing the box without a button counts as No.
    virtual void ask(const QString& text, Answered answered) = 0;
    // A password box: `given` gets what was typed, or none when the box was
    // cancelled. What is typed never shows.
    using PasswordGiven = std::function<void(std::optional<QString> password)>;
    virtual void askPassword(const QString& /*text*/, PasswordGiven given) {
        if (given)
            given(std::nullopt);
    }
    // A line of text: `given` gets what was typed, or none when the box was
    // cancelled.
    using TextGiven = std::function<void(std::optional<QString> text)>;
    virtual void askText(const QString& /*text*/, TextGiven given) {
        if (given)
            given(std::nullopt);
    }
};

} // namespace bw
