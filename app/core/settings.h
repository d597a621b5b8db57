#pragma once

#include "secure_random.h"

#include <QByteArray>
#include <QString>
#include <optional>

// The user's preferences and a few remembered values, kept in reglages.json in
// the data folder. Field order is the file's key order.
struct Settings {
    QString clientName;
    QString clientPhone;
    QString clientEmail;
    QString profileId = QStringLiteral("e85");
    bool simpleMode = true;
    QString vehicleName;
    QString lastPort;
    QString installId;
    QString consentAt;
    bool consentAsked = false;
    QString language = QStringLiteral("auto");
    // Several PIDs a request on CAN; off for a car that misbehaves with them.
    bool multiPid = true;
    // The PEM file of the shop's private key that opens sealed logs for review:
    // its path only, never the key.
    QString shopKeyPath;

    bool operator==(const Settings&) const = default;
};

inline constexpr auto kSettingsFileName = "reglages.json";

// What the reading rules made of a file's bytes: the record, and why the
// reading stopped when it did (invalid JSON, not an object, a text key holding
// something else). Keys read before the failure keep their stored values, and
// so does the installation id wherever it stands, when it can still be read.
struct DecodedSettings {
    Settings settings;
    std::optional<QString> failure;
};

DecodedSettings decodeSettings(const QByteArray& fileContent);

// The record alone, whether or not the reading went to the end.
Settings parseSettings(const QByteArray& fileContent);

// The whole record, compact, keys in field order; then the members of
// `previous` (the file as it was) that this version does not know, in their
// order, so that a newer version's settings survive a save by this one.
QByteArray serialiseSettings(const Settings& settings, const QByteArray& previous = {});

// `base` with the keys that `mine` changed since `loaded`: what a save writes
// onto the file another program may have changed meanwhile. An installation
// identifier already stored is never replaced.
Settings mergeSettingsChanges(const Settings& base, const Settings& loaded, const Settings& mine);

// A new installation identifier: a random version-4 UUID in lower-case text.
QString newInstallId(const RandomBytes& random = secureRandomBytes);
