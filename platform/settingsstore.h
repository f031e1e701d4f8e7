#pragma once

#include <QString>

namespace bw {

// Per-user text values of one application section, addressed by key.
class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    virtual bool contains(const QString& key) const = 0;
    virtual QString read(const QString& key, const QString& fallback) const = 0;
    virtual void write(const QString& key, const QString& value) = 0;
    virtual void remove(const QString& key) = 0;
    // Push pending writes to durable storage.
    virtual void sync() {}
};

} // namespace bw
