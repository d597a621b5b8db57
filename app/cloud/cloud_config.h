#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <optional>

// The deployment's backend: address, public client key and, for a backend
// whose certificate a private authority signed (a test or staging backend),
// that authority's certificate, trusted in addition to the system's.
struct CloudConfig {
    // Without trailing "/".
    QString url;
    QString anonKey;
    QList<QSslCertificate> extraCaCertificates;
};

// The environment variable naming a cloud.json to read instead of the one
// built into the program.
inline constexpr auto kCloudJsonVariable = "QEM_CLOUD_JSON";

// cloud.json's content: {"url", "anonKey", "caFile"}, each optional text.
// "caFile" names a PEM file, relative to `folder` unless absolute. Anything
// unreadable (bad JSON, a missing or empty certificate file) gives an empty
// configuration and a reason.
struct CloudConfigReading {
    CloudConfig config;
    std::optional<QString> problem;
};
CloudConfigReading parseCloudConfig(const QByteArray& json, const QString& folder);

// The file named by QEM_CLOUD_JSON when set, else the program's own
// assets/cloud.json. A missing file gives an empty configuration.
CloudConfigReading readCloudConfig();

// Why the backend at `url` must not be used, or nothing when it may: only
// https, except on this machine's loopback (127.0.0.0/8, ::1, localhost), where
// plain http carries nothing over a network.
std::optional<QString> refusedBaseAddress(const QString& url);
