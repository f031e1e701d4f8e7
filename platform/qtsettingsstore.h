#pragma once

#include "platform/settingsstore.h"

#include <QString>
#include <memory>

class QSettings;

namespace bw {

// The per-user store as an INI file: application "Marrowvale", section
// "Bellwick". The file holds the address book, so it is kept private to its
// owner (0600, directory 0700) whether it is new or was already there.
class QtSettingsStore final : public SettingsStore {
public:
    // <GenericConfigLocation>/Marrowvale/Marrowvale.ini
    QtSettingsStore();
    explicit QtSettingsStore(const QString& filePath);
    ~QtSettingsStore() override;

    QtSettingsStore(const QtSettingsStore&) = delete;
    QtSettingsStore& operator=(const QtSettingsStore&) = delete;

    static QString defaultFilePath();
    QString filePath() const { return path_; }

    bool contains(const QString& key) const override;
    QString read(const QString& key, const QString& fallback) const override;
    void write(const QString& key, const QString& value) override;
    void remove(const QString& key) override;
    void sync() override;

private:
    QString path_;
    std::unique_ptr<QSettings> settings_;
};

} // namespace bw
