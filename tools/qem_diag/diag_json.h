#pragma once

#include "core/json.h"
#include "diagnostics/freeze_frame.h"
#include "diagnostics/poll_stats.h"
#include "diagnostics/signal_table.h"
#include "diagnostics/trouble_codes.h"
#include "link/adapter_discovery.h"
#include "vehicle/recalls.h"
#include "vehicle/tuned_status.h"
#include "vehicle/vehicle_info.h"

#include <QList>
#include <QString>
#include <optional>

class AppController;
class LiveState;
class ProfileStore;
struct LogProfile;

// {"ports": [{"name", "description" (null when none)}]}
ordered_json portsJson(const QList<PortEntry>& ports);

// {"port", "baud", "name"}
ordered_json adapterJson(const AdapterInfo& adapter);

// What the connection learnt: {"port", "adapter": {"name", "identifier",
// "hardware"}, "protocol", "vin", "calibrations", "signals": [{"name", "label",
// "unit"}]}; absent facts are null.
ordered_json infoJson(const AppController& controller, const std::optional<QString>& port);

// {"vin", "at", "mil", "modules": [{"module", "stored", "pending", "permanent"}],
// "freeze_frame" (only when there is one)}; each code is {"code", "description"}
// with the description in the current language. Modules in the order they
// first appear.
ordered_json codesJson(const TroubleCodeScan& scan, const std::optional<FreezeFrame>& frame,
                       const std::optional<QString>& vin);

// {"id", "name", "author", "source": "builtin" | "shop" | "user", "channels"}
ordered_json profileJsonSummary(const ProfileStore& store, const LogProfile& profile);

// {"selected": id, "profiles": [summaries, in list order]}
ordered_json profilesJson(const ProfileStore& store);

// {"vin", "title" (null when the VIN is not in the database), "note" (the
// service's remark or null), "fields": [{"variable", "label", "value"}] as the
// details dialog shows them, labels in the current language, "record": every
// value known}
ordered_json vehicleJson(const QString& vin, const VehicleInfo& info);

// Adds "recalls" (the service's members) and "bulletins" (newest first) to `result`.
void addRecallsJson(ordered_json& result, const RecallsAndBulletins& data);
// The shop's answer about a car: {"tuned": false}, or what it recorded when it
// tuned the car (an unknown text or date is null).
ordered_json shopJson(const std::optional<TunedVehicleStatus>& status);

// Turns the live state's arrivals into lines: each line holds the signals that
// received a value since the previous one, the summary counts them.
class LiveLines {
public:
    LiveLines(const LiveState& state, QList<Sig> watched);

    // {"t": seconds, "rpm": 812, …}, or nothing when no watched signal received
    // a value since the last line.
    std::optional<ordered_json> take(qint64 elapsedMs);
    // {"summary": {"seconds", "updates": {sig: n}, "per_second": {sig: rate},
    // "polling": {"updates_per_second", "mean_round_trip_ms", "grouped"}}};
    // "polling" is null without a poll loop (the demo).
    ordered_json summary(qint64 elapsedMs, const std::optional<PollStats>& polling = std::nullopt) const;

private:
    const LiveState& m_state;
    QList<Sig> m_watched;
    QList<qint64> m_atStart;
    QList<qint64> m_seen;
};
