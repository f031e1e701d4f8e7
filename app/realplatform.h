#pragma once

#include "app/program.h"
#include "net/hostlookup.h"
#include "net/loglistener.h"
#include "net/socketslayer.h"
#include "platform/clock.h"
#include "platform/processcontrol.h"
#include "platform/qtplatform.h"
#include "platform/qtsettingsstore.h"
#include "platform/random.h"
#include "platform/sodiumprotector.h"

namespace bw {

// The program's real services, built once by main; the start-up benchmark
// builds the same ones (with files of its own and a free log port), so what
// it measures is what the program starts with.
class RealPlatform {
public:
    RealPlatform(const QString& settingsFile, const QString& keyFile,
                 quint16 logPort = LogListener::kPort);
    // The settings and key in the user's own folders, the log on its usual port.
    RealPlatform();

    Program::Platform platform();

private:
    SystemClock clock_;
    StdRandom bookRandom_;
    StdRandom aboutRandom_;
    QtBeeper beeper_;
    QtDialogs dialogs_;
    RealProcessControl process_;
    PosixSocketsLayer sockets_;
    QtHostLookup lookup_;
    QtSettingsStore settings_;
    SodiumProtector protector_;
    LogListener logs_;
};

} // namespace bw
