#pragma once

// A long drive that looks like one: an hour of town, country road and
// motorway on E85, 30 channels every 100 ms, a few markers, a code stored at
// the start and a misfire counter at the end.

#include "recording/log_object.h"

#include <QRandomGenerator>
#include <cmath>

namespace bench_drive {

inline DriveLog longDrive(int rows = 36000) {
    DriveLog drive;
    drive.createdAt = QStringLiteral("2026-03-05T14:07:09.123");
    drive.durationS = rows / 10.0;
    drive.client =
        ordered_json{{"name", "Léa Martin"}, {"phone", "06 12 34 56 78"}, {"email", "lea@example.org"}};
    drive.vehicle = ordered_json{
        {"vin", "VF3LBHZTXKS085085"},
        {"vehicle",
         ordered_json{{"Make", "PEUGEOT"}, {"Model", "308"}, {"ModelYear", "2019"}, {"Trim", "GT"}}},
        {"calibration", ordered_json::array()},
        {"adapter", "ELM327 v1.5"},
        {"adapterId", "ELM327 v1.5 (USB)"},
        {"protocol", "ISO 15765-4 CAN (11 bit, 500 kbaud)"},
        {"demo", false}};
    drive.profile = ordered_json{{"id", "bilan"}, {"name", "Bilan complet"}, {"author", "QEM"}};
    drive.channels = {
        {"rpm", "Régime", "tr/min", 0, 7000, 0},
        {"speed", "Vitesse", "km/h", 0, 220, 0},
        {"eth", "Éthanol", "%", 0, 100, 0},
        {"lambda", "Lambda", "λ", 0.7, 1.3, 3},
        {"stft1", "Correction court terme B1", "%", -25, 25, 1},
        {"ltft1", "Correction long terme B1", "%", -25, 25, 1},
        {"stft2", "Correction court terme B2", "%", -25, 25, 1},
        {"ltft2", "Correction long terme B2", "%", -25, 25, 1},
        {"ect", "Température moteur", "°C", -40, 130, 0},
        {"oil", "Température huile", "°C", -40, 150, 0},
        {"iat", "Température admission", "°C", -40, 80, 0},
        {"map", "Pression admission", "kPa", 0, 255, 0},
        {"load", "Charge", "%", 0, 100, 0},
        {"timing", "Avance", "°", -20, 50, 1},
        {"volt", "Tension", "V", 10, 16, 2},
        {"throttle", "Papillon", "%", 0, 100, 0},
        {"fuel", "Niveau carburant", "%", 0, 100, 0},
        {"maf", "Débit d'air", "g/s", 0, 250, 1},
        {"hpfp", "Pression rail", "bar", 0, 200, 0},
        {"boost", "Suralimentation", "bar", -1, 2, 2},
        {"egt", "Température échappement", "°C", 0, 1000, 0},
        {"knock", "Cliquetis", "°", -10, 0, 1},
        {"inj", "Temps d'injection", "ms", 0, 25, 2},
        {"cam", "Calage arbre à cames", "°", -20, 40, 1},
        {"wg", "Wastegate", "%", 0, 100, 0},
        {"afr", "Richesse", "AFR", 6, 14, 2},
        {"misfire_1", "Ratés cylindre 1", "ratés", 0, 50, 0},
        {"misfire_2", "Ratés cylindre 2", "ratés", 0, 50, 0},
        {"misfire_3", "Ratés cylindre 3", "ratés", 0, 50, 0},
        {"misfire_4", "Ratés cylindre 4", "ratés", 0, 50, 0},
    };
    auto series = std::make_shared<RecordedSeries>();
    series->columns.assign(size_t(drive.channels.size()), std::vector<double>(size_t(rows)));
    QRandomGenerator random(2026);
    const auto noise = [&random](double amplitude) {
        return (random.generateDouble() * 2 - 1) * amplitude;
    };
    double speed = 0;
    double fuel = 72;
    double ect = 18;
    double oil = 16;
    double ltft = 3.5;
    int misfires = 0;
    const double nan = std::nan("");
    for (int i = 0; i < rows; ++i) {
        const double t = i / 10.0;
        series->t.push_back(t);
        // Town, country road, motorway, then town again; stops at lights.
        const double phase = t / drive.durationS;
        const double cruise = phase < 0.2 ? 45 : phase < 0.45 ? 85 : phase < 0.85 ? 128 : 40;
        const double wave = std::sin(t / 37) * 0.5 + std::sin(t / 11) * 0.3;
        const bool stopped = phase < 0.2 && std::fmod(t, 240) < 35;
        const bool hard = std::fmod(t, 600) > 300 && std::fmod(t, 600) < 309;
        const double target = stopped ? 0 : cruise * (1 + 0.18 * wave) + (hard ? 40 : 0);
        speed += (target - speed) * (hard ? 0.05 : 0.02);
        speed = std::max(0.0, speed);
        const int gear = speed < 15    ? 1
                         : speed < 30  ? 2
                         : speed < 50  ? 3
                         : speed < 75  ? 4
                         : speed < 100 ? 5
                                       : 6;
        const double ratio[] = {0, 125, 72, 50, 38, 31, 26};
        const double rpm =
            speed < 2 ? 820 + noise(20) : std::min(6800.0, speed * ratio[gear] + 700 + noise(40));
        const double throttle =
            stopped ? 0 : std::clamp((target - speed) * 4 + 12 + (hard ? 70 : 0), 0.0, 100.0);
        const double load = std::clamp(throttle * 0.8 + 15 + noise(2), 0.0, 100.0);
        ect += (90 - ect) * 0.0009;
        oil += (98 - oil) * 0.0005;
        fuel -= 0.00055;
        const double lambda = hard ? 0.84 + noise(0.01) : 1 + 0.03 * std::sin(t * 2.1) + noise(0.008);
        const double stft = (1 - lambda) * 40 + noise(1.2);
        ltft += noise(0.01);
        if (hard && random.bounded(40) == 0)
            ++misfires;
        const double values[] = {
            rpm,
            speed,
            83 + noise(0.4),
            lambda,
            stft,
            ltft,
            stft * 0.9 + noise(0.8),
            ltft - 1.2,
            ect,
            oil,
            22 + speed * 0.05 + noise(0.5),
            30 + load * 1.6 + noise(2),
            load,
            hard ? 8 + noise(1) : 24 + noise(3),
            14.1 + noise(0.1),
            throttle,
            fuel,
            rpm * load / 4000 + noise(0.5),
            40 + load * 1.4 + noise(3),
            hard ? 1.2 + noise(0.05) : -0.5 + load / 100 + noise(0.03),
            300 + load * 5 + noise(10),
            hard && random.bounded(20) == 0 ? -2.5 : 0,
            1.5 + load / 8 + noise(0.1),
            10 + rpm / 400 + noise(0.5),
            hard ? 85 : 20 + noise(3),
            14.6 * lambda / 1.51 + noise(0.05),
            double(misfires),
            0,
            double(misfires / 3),
            0,
        };
        for (size_t c = 0; c < series->columns.size(); ++c)
            series->columns[c][size_t(i)] = values[c];
        // The car answered nothing on the wastegate for a minute: a gap.
        if (t > 1500 && t < 1560)
            series->columns[24][size_t(i)] = nan;
        // An adapter that missed a reply now and then.
        if (random.bounded(500) == 0)
            series->columns[size_t(random.bounded(int(series->columns.size())))][size_t(i)] = nan;
    }
    drive.series = series;
    const double end = drive.durationS;
    drive.events = ordered_json::array({ordered_json{{"t", end * 0.31}, {"text", "Marqueur 1"}},
                                        ordered_json{{"t", end * 0.58}, {"text", "Signalé par le client"}},
                                        ordered_json{{"t", end * 0.74}, {"text", "Marqueur 2"}}});
    const auto code = [](const char* id, const char* description) {
        return ordered_json{{"code", id}, {"module", "ECM"}, {"description", description}};
    };
    drive.dtcStart =
        ordered_json{{"at", "2026-03-05T14:07:08"},
                     {"mil", true},
                     {"stored", ordered_json::array({code("P0171", "Mélange trop pauvre (banc 1)")})},
                     {"pending", ordered_json::array()},
                     {"permanent", ordered_json::array()}};
    drive.dtcEnd = ordered_json{
        {"at", "2026-03-05T15:07:10"},
        {"mil", true},
        {"stored", ordered_json::array({code("P0171", "Mélange trop pauvre (banc 1)")})},
        {"pending", ordered_json::array({code("P0301", "Ratés d'allumage détectés, cylindre 1")})},
        {"permanent", ordered_json::array()}};
    drive.freezeFrame =
        ordered_json{{"dtc", "P0171"},
                     {"values", ordered_json{{"rpm", 2450}, {"speed", 64}, {"ect", 88}, {"ltft1", 9.4}}}};
    drive.misfireEnd = ordered_json{{"1", ordered_json{{"current", misfires}, {"average", 2}}},
                                    {"2", ordered_json{{"current", 0}, {"average", 0}}},
                                    {"3", ordered_json{{"current", misfires / 3}, {"average", 1}}},
                                    {"4", ordered_json{{"current", 0}, {"average", 0}}}};
    return drive;
}

} // namespace bench_drive
