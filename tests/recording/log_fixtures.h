#pragma once

// Logs and keys for the log-file tests: a small log object, a key pair made
// for the test, and the two readers that open what the program writes.

#include "child_process.h"
#include "core/json.h"
#include "key_pair.h"
#include "recording/log_key.h"
#include "recording/log_object.h"
#include "review/log_reader.h"

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <memory>

namespace qem_test {

// A drive of `samples` samples 100 ms apart on rpm and two trims.
inline DriveLog sampleDrive(qsizetype samples = 5, const QString& createdAt = "2026-03-05T14:07:09.123456",
                            const std::optional<QString>& vin = QStringLiteral("1QEME85DEMO000085")) {
    DriveLog drive;
    drive.createdAt = createdAt;
    drive.durationS = double(samples) / 10;
    drive.client = ordered_json{{"name", "Léa"}, {"phone", "0600000000"}, {"email", ""}};
    drive.vehicle = ordered_json{{"vin", vin ? ordered_json(utf8(*vin)) : ordered_json(nullptr)}};
    drive.profile = ordered_json{{"id", "e85"}, {"name", "E85"}, {"author", "QEM"}};
    drive.channels = {ChannelInfo{"rpm", "Régime", "tr/min", 0, 8000, 0},
                      ChannelInfo{"stft1", "Correction court terme B1", "%", -25, 25, 1},
                      ChannelInfo{"ltft1", "Correction long terme B1", "%", -25, 25, 1}};
    auto series = std::make_shared<RecordedSeries>();
    series->columns.resize(3);
    for (qsizetype i = 0; i < samples; ++i) {
        series->t.push_back(double(i) / 10);
        series->columns[0].push_back(800 + double(i));
        series->columns[1].push_back(i % 2 ? 1.5 : -0.5);
        series->columns[2].push_back(std::nan(""));
    }
    drive.series = series;
    drive.events = ordered_json::array({ordered_json{{"t", 0.2}, {"text", "Marqueur 1"}}});
    drive.dtcEnd = ordered_json{{"at", "2026-03-05T14:08:00"},
                                {"mil", true},
                                {"stored", ordered_json::array({ordered_json{{"code", "P0174"}}})},
                                {"pending", ordered_json::array({ordered_json{{"code", "P0307"}}})},
                                {"permanent", ordered_json::array()}};
    return drive;
}

// A key pair made for one test: the public half as the program loads it, the
// private half in a PEM file.
struct TestKeyPair {
    LogKey key;
    QString privatePath;
    std::unique_ptr<PrivateLogKey> privateKey;
    std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
};

inline TestKeyPair makeKeyPair(int bits, const QString& kid) {
    const LogKeyPair pair = generateLogKeyPair(kid, QStringLiteral("atelier@example.org"), bits);
    TestKeyPair made;
    made.key = *decodeLogKey(jsonBytes(pair.publicKey)).key;
    made.privatePath = made.dir->filePath(QStringLiteral("private.pem"));
    QFile file(made.privatePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(pair.privatePem) != pair.privatePem.size())
        qFatal("cannot write the test key");
    file.close();
    made.privateKey = std::make_unique<PrivateLogKey>(pair.privatePem);
    return made;
}

// The independent reader (Python's cryptography package) on a log.
inline ChildRun readWithPython(const QString& log, const QString& privateKey = QString()) {
    QStringList arguments{QStringLiteral(READ_QEMLOG_PY), log};
    if (!privateKey.isEmpty())
        arguments << privateKey;
    return runChild(QStringLiteral("/usr/bin/python3"), arguments);
}

} // namespace qem_test
