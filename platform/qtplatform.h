#pragma once

// The widget-side implementations of the platform seams.

#include "platform/beeper.h"
#include "platform/dialogs.h"

#include <QPointer>
#include <QWidget>

namespace bw {

class QtBeeper final : public Beeper {
public:
    void beep() override;
};

class QtDialogs final : public Dialogs {
public:
    void message(const QString& text) override;
    void information(const QString& text) override;
    bool question(const QString& text) override;
};

} // namespace bw
