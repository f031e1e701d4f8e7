#pragma once

#include "platform/secretprotector.h"

#include <QString>
#include <array>
#include <optional>

namespace bw {

// Seals secrets with a per-user key kept in a file only its owner can read.
// A sealed value is the text "bw1:" followed by the base64 of a fresh random
// nonce and the authenticated ciphertext of the secret's UTF-8 bytes.
//
// The key is made on the first seal when its file is absent; opening alone
// never makes one. It is written whole beside its file and then renamed into
// place, so the key file is never seen empty or short because the program
// stopped while making it. A key file that is there but unusable (wrong size,
// unreadable) is never overwritten: values sealed under it may still matter to
// the user. Without a key nothing opens, each value saying why, and protect()
// gives nothing, so a secret is never stored in clear.
class SodiumProtector final : public SecretProtector {
public:
    // <GenericConfigLocation>/Marrowvale/bellwick.key
    SodiumProtector();
    explicit SodiumProtector(const QString& keyFilePath);
    ~SodiumProtector() override;

    SodiumProtector(const SodiumProtector&) = delete;
    SodiumProtector& operator=(const SodiumProtector&) = delete;

    static QString defaultKeyFilePath();
    QString keyFilePath() const { return path_; }

    // Loads or makes the key if that has not happened yet; false when no
    // usable key can be had.
    bool hasKey();

    std::optional<QString> protect(const QString& plain) override;
    Opened open(const QString& stored) override;
    // Why there is no key (missing and not makeable, damaged, unreadable).
    QString sealingProblem() const override;

    static constexpr std::size_t kKeyBytes = 32;

private:
    bool haveKey(bool mayCreate);
    // Reads the key when its file holds exactly one; otherwise notes why not.
    bool loadKey();
    // Makes a key where there is no file; when another process put one there
    // first, that one is loaded instead.
    bool createKey();

    QString path_;
    bool ready_ = false;
    // What the last look at the key file found: no file at all, or why the
    // file there gives no key.
    bool missing_ = false;
    QString problem_;
    std::array<unsigned char, kKeyBytes> key_{};
};

} // namespace bw
