#pragma once

// A recorder with everything it works with, on clocks the test moves by hand,
// and the demo car (or nothing) at the other end of the link.

#include "await.h"
#include "cloud/telemetry.h"
#include "connection/code_readings.h"
#include "connection/vehicle_connection.h"
#include "core/settings_store.h"
#include "diagnostics/live_state.h"
#include "recording/log_envelope.h"
#include "recording/log_store.h"
#include "recording/profile_store.h"
#include "recording/recorder.h"
#include "test_files.h"

#include <QDateTime>
#include <memory>

namespace qem_test {

using namespace std::chrono_literals;

struct ManualClocks {
    std::chrono::steady_clock::time_point monotonic = std::chrono::steady_clock::time_point(1000h);
    // 5 March 2026, 14:07:09.250 local time.
    SystemTime wall = SystemTime(
        std::chrono::milliseconds(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 250)).toMSecsSinceEpoch()));

    void advance(std::chrono::milliseconds step) {
        monotonic += step;
        wall += step;
    }
};

class RecorderBench {
public:
    RecorderBench() {
        settings.load();
        profiles.loadProfiles();
        connection.setRecordingSource(&profiles.recording());
        connection.setBeforeDisconnect([this] { return recorder.endForDisconnect(); });
    }

    static VehicleConnection::Timings shortTimings() {
        VehicleConnection::Timings t;
        t.demo.tick = 5ms;
        t.demo.readCodes = 20ms;
        t.demo.clearCodes = 20ms;
        return t;
    }

    static Recorder::Clocks clocksOf(std::shared_ptr<ManualClocks> clocks) {
        return Recorder::Clocks{[clocks] { return clocks->monotonic; },
                                [clocks] {
                                    return clocks->wall;
                                }};
    }

    const LogProfile& profile(const char* id) const { return *profiles.profileById(QLatin1String(id)); }

    // Samples `count` times, `step` apart, letting the demo tick in between.
    void sampleFor(int count, std::chrono::milliseconds step = 100ms) {
        for (int i = 0; i < count; ++i) {
            recorder.sample();
            QTest::qWait(3);
            clocks->advance(step);
        }
    }

    // The log object of a written log (plain, or sealed under `key`).
    static ordered_json readPlainLog(const LogInfo& info) {
        const QByteArray envelope = readFile(info.path);
        const std::optional<QByteArray> json = gunzip(envelope.mid(8), 1 << 26);
        return json ? ordered_json::parse(json->begin(), json->end(), nullptr, false) : ordered_json();
    }

    std::vector<ordered_json> events(const char* name) const {
        std::vector<ordered_json> found;
        for (const auto& record : telemetry.queuedEvents())
            if (record["event"] == name)
                found.push_back(record.contains("data") ? record["data"] : ordered_json());
        return found;
    }

    std::shared_ptr<ManualClocks> clocks = std::make_shared<ManualClocks>();
    LiveState live;
    Telemetry telemetry;
    VehicleConnection connection{live, telemetry, shortTimings()};
    CodeReadings codes{connection, telemetry};
    SettingsStore settings;
    ProfileStore profiles{settings, telemetry, [this] {
                              return connection.vin();
                          }};
    LogStore logs;
    Recorder recorder{connection, codes, live, profiles, settings, telemetry, logs, clocksOf(clocks)};
};

} // namespace qem_test
