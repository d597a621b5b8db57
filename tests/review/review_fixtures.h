#pragma once

// Drives for the review tests: a small drive whose every sample is known
// (nulls in places), written as a plain log and as a sealed one.

#include "log_fixtures.h"
#include "recording/log_files.h"
#include "review/drive.h"

#include <QDir>
#include <QTemporaryDir>
#include <cmath>

namespace qem_test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Ten samples 0.5 s apart on rpm, speed, lambda, the coolant and a custom
// channel; rpm has no value at samples 3 and 4, the lambda none at 7, and
// the manufacturer channel never had one.
inline DriveLog reviewDrive() {
    DriveLog drive;
    drive.createdAt = QStringLiteral("2026-03-05T14:07:09.123");
    drive.durationS = 4.6;
    drive.client =
        ordered_json{{"name", "Léa Martin"}, {"phone", "0600000000"}, {"email", "lea@example.org"}};
    drive.vehicle =
        ordered_json{{"vin", "1QEME85DEMO000085"},
                     {"vehicle", ordered_json{{"Make", "PEUGEOT"}, {"Model", "308"}, {"ModelYear", "2019"}}},
                     {"calibration", ordered_json::array()},
                     {"adapter", "ELM327 v1.5"},
                     {"adapterId", "ELM327 v1.5"},
                     {"protocol", "ISO 15765-4 CAN"},
                     {"demo", true}};
    drive.profile = ordered_json{{"id", "e85"}, {"name", "E85"}, {"author", "QEM"}};
    drive.channels = {ChannelInfo{"rpm", "Régime", "tr/min", 0, 8000, 0},
                      ChannelInfo{"speed", "Vitesse", "km/h", 0, 250, 0},
                      ChannelInfo{"lambda", "Lambda", "λ", 0.5, 1.5, 3},
                      ChannelInfo{"ect", "Température moteur", "°C", -40, 130, 0},
                      ChannelInfo{"hpfp", "Pression rail", "bar", 0, 200, 1}};
    auto series = std::make_shared<RecordedSeries>();
    series->t = {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5};
    series->columns = {
        {800, 1200, 2500, kNaN, kNaN, 3100, 2900, 1500, 900, 850},
        {0, 5, 12, 20, 31, 40, 44, 41, 30, 22},
        {1.02, 0.98, 0.85, 0.86, 0.88, 0.91, 0.99, kNaN, 1.01, 1.0},
        {80, 80.5, 81, 81.5, 82, 82.5, 83, 83.5, 84, 84.5},
        std::vector<double>(10, kNaN),
    };
    drive.series = series;
    drive.events = ordered_json::array({ordered_json{{"t", 1.2}, {"text", "Marqueur 1"}},
                                        ordered_json{{"t", 3.4}, {"text", "Signalé par le client"}}});
    auto snapshot = [](const char* at, bool mil, const char* code) {
        ordered_json stored = ordered_json::array();
        if (code)
            stored.push_back(
                ordered_json{{"code", code}, {"module", "ECM"}, {"description", "Mélange trop pauvre"}});
        return ordered_json{{"at", at},
                            {"mil", mil},
                            {"stored", stored},
                            {"pending", ordered_json::array()},
                            {"permanent", ordered_json::array()}};
    };
    drive.dtcStart = snapshot("2026-03-05T14:07:08", true, "P0171");
    drive.dtcEnd = snapshot("2026-03-05T14:07:14", false, nullptr);
    drive.freezeFrame = ordered_json{{"dtc", "P0171"}, {"values", ordered_json{{"rpm", 2400}, {"ect", 79}}}};
    drive.misfireEnd = ordered_json{{"1", ordered_json{{"current", 3}, {"average", 1}}},
                                    {"2", ordered_json{{"current", 0}, {"average", nullptr}}}};
    return drive;
}

// The drive's log written into `folder`, sealed under `key` or plain.
inline LogInfo writeReviewLog(const QString& folder, const std::optional<LogKey>& key,
                              const DriveLog& drive = reviewDrive()) {
    QDir().mkpath(folder);
    return writeLogFiles(logObject(drive), key, folder);
}

// Twelve samples 0.5 s apart whose fuel-trim table is worked out by hand in
// the tests: a tip-in at 1.5 s (throttle +28 % in 0.5 s), a deceleration
// fuel cut at 3 s (throttle shut at 2600 rpm, lambda 1.99), nulls on the
// trims of one bank or the other and on the engine speed.
inline DriveLog trimDrive() {
    DriveLog drive;
    drive.createdAt = QStringLiteral("2026-04-02T09:30:00.000");
    drive.durationS = 5.5;
    drive.vehicle = ordered_json{{"vin", "1QEME85DEMO000085"}};
    drive.profile = ordered_json{{"id", "e85"}, {"name", "E85"}, {"author", "QEM"}};
    drive.channels = {ChannelInfo{"rpm", "Régime", "tr/min", 0, 8000, 0},
                      ChannelInfo{"load", "Charge", "%", 0, 100, 0},
                      ChannelInfo{"throttle", "Papillon", "%", 0, 100, 0},
                      ChannelInfo{"lambda", "Lambda", "λ", 0.5, 1.5, 3},
                      ChannelInfo{"eth", "Éthanol", "%", 0, 100, 0},
                      ChannelInfo{"stft1", "STFT B1", "%", -25, 25, 1},
                      ChannelInfo{"ltft1", "LTFT B1", "%", -25, 25, 1},
                      ChannelInfo{"stft2", "STFT B2", "%", -25, 25, 1},
                      ChannelInfo{"ltft2", "LTFT B2", "%", -25, 25, 1}};
    auto series = std::make_shared<RecordedSeries>();
    series->t = {0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5};
    series->columns = {
        {1000, 1100, 2100, 2400, 3000, 3100, 2600, 1300, 1000, 2000, kNaN, 2000},
        {20, 25, 45, 55, 80, 78, 30, 22, 20, 50, 50, 65},
        {10, 10, 12, 40, 42, 41, 0, 0, 5, 15, 15, 15},
        {1, 1, 1, 0.9, 0.85, 0.85, 1.99, 1, 1, 1, 1, 1},
        {85, 85, 84, 84, 84, 84, 83, 83, 83, 83, 83, 82},
        {2, 4, -1, 8, -6, -5, 0, 1, 1, kNaN, 1, 2},
        {3, 3, 3, 4, -1, -2, 3, 3, 2, 2, 1, 2},
        {1, kNaN, 0, 6, -4, -5, 0, 1, kNaN, 0, 1, 2},
        {1, 1, 1, 4, -2, -1, 2, 1, kNaN, 0, 1, 2},
    };
    drive.series = series;
    drive.events = ordered_json::array();
    return drive;
}

} // namespace qem_test
