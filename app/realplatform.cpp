#include "app/realplatform.h"

namespace bw {

RealPlatform::RealPlatform(const QString& settingsFile, const QString& keyFile, quint16 logPort)
    : settings_(settingsFile), protector_(keyFile), logs_(logPort) {
    logs_.setObjectName(QStringLiteral("Winsock2"));
}

RealPlatform::RealPlatform()
    : RealPlatform(QtSettingsStore::defaultFilePath(), SodiumProtector::defaultKeyFilePath()) {}

Program::Platform RealPlatform::platform() {
    return {clock_,   bookRandom_, aboutRandom_, beeper_,    dialogs_, process_,
            sockets_, lookup_,     settings_,    protector_, logs_};
}

} // namespace bw
