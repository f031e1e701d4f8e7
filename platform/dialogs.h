#pragma once

#include <QString>

namespace bw {

// Modal message boxes, all titled with the application title "Bellwick".
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // OK button, no icon.
    virtual void message(const QString& text) = 0;
    // OK button, information icon.
    virtual void information(const QString& text) = 0;
    // Yes and No with the question icon, Yes the default. True for Yes.
    virtual bool question(const QString& text) = 0;
};

} // namespace bw
