/*
 * Builds the real services as members and lends them out by reference, so this object must outlive
 * every Program given its platform().
 */
#include "app/realplatform.h"

#include "app/appobjectnames.h"

namespace bw {

RealPlatform::RealPlatform(const QString& settingsFile, const QString& keyFile, quint16 logPort)
    : settings_(settingsFile), protector_(keyFile), logs_(logPort) {
    logs_.setObjectName(QLatin1String(appNames::logListener));
}

// Delegates, so the log listener gets its object name this way too.
RealPlatform::RealPlatform()
    : RealPlatform(QtSettingsStore::defaultFilePath(), SodiumProtector::defaultKeyFilePath()) {}

Program::Platform RealPlatform::platform() {
    return {clock_,   bookRandom_, aboutRandom_, beeper_,    dialogs_, process_,
            sockets_, lookup_,     settings_,    protector_, logs_};
}

} // namespace bw
