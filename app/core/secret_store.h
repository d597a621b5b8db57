#pragma once

#include "core/json.h"

#include <QString>
#include <optional>

// The account's refresh token at rest, where only this user on this machine
// can read it back. session.json holds what protect() returns in its place: a
// marker saying where the token went (the desktop's Secret Service, or a file
// of its own readable by the user alone), or on Windows the token sealed by the
// system's per-user data protection. One implementation per platform
// (secret_store_linux.cpp, secret_store_win.cpp).
class SecretStore {
public:
    // `folder` is the per-user application folder: the private file's home
    // when no Secret Service answers. `useSystemService` false keeps the
    // secret in that file without asking the desktop (tests of the fallback).
    explicit SecretStore(QString folder, bool useSystemService = true);

    // Keeps `secret` and returns what session.json holds in its place; nothing
    // when it could not be kept anywhere.
    std::optional<ordered_json> protect(const QString& secret);
    // The secret that `stored` stands for. A plain text (written by an older
    // version) is the secret itself; nothing when it is gone or unreadable.
    std::optional<QString> recover(const ordered_json& stored) const;
    // Deletes the kept secret wherever it may be; failures are ignored.
    void erase();

    // The private file used when no Secret Service runs.
    QString privateFilePath() const;

private:
    QString m_folder;
    bool m_useSystemService;
};
