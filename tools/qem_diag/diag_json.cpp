#include "diag_json.h"

#include "connection/vehicle_connection.h"
#include "core/texts.h"
#include "diagnostics/live_state.h"
#include "diagnostics/vehicle_identity.h"
#include "recording/profile_store.h"
#include "shell/app_controller.h"
#include "vehicle/tuned_texts.h"

#include <cmath>

namespace {

ordered_json textOrNull(const std::optional<QString>& text) {
    return text && !text->isEmpty() ? ordered_json(utf8(*text)) : ordered_json(nullptr);
}

ordered_json signalJson(Sig sig) {
    const SignalDef& def = signalDef(sig);
    return {
        {"name", utf8(sigName(sig))}, {"label", utf8(def.label.text())}, {"unit", utf8(def.displayUnit())}};
}

double seconds(qint64 ms) {
    return double(ms) / 1000.0;
}

} // namespace

ordered_json portsJson(const QList<PortEntry>& ports) {
    ordered_json list = ordered_json::array();
    for (const PortEntry& port : ports)
        list.push_back({{"name", utf8(port.name)}, {"description", textOrNull(port.description)}});
    return {{"ports", list}};
}

ordered_json adapterJson(const AdapterInfo& adapter) {
    return {{"port", utf8(adapter.port)}, {"baud", adapter.baud}, {"name", utf8(adapter.name)}};
}

ordered_json infoJson(const AppController& controller, const std::optional<QString>& port) {
    ordered_json signalList = ordered_json::array();
    for (Sig sig : kAllSignals)
        if (controller.live().isSupported(sig))
            signalList.push_back(signalJson(sig));
    return {{"port", textOrNull(port)},
            {"adapter",
             {{"name", textOrNull(controller.connection().adapter().name)},
              {"identifier", textOrNull(controller.connection().adapter().identifier)},
              {"hardware", textOrNull(controller.connection().adapter().hardwareDescription)}}},
            {"protocol", textOrNull(controller.connection().adapter().protocol)},
            {"vin", textOrNull(controller.connection().vin())},
            {"calibrations", toJson(controller.connection().calibrations())},
            {"signals", signalList}};
}

ordered_json codesJson(const TroubleCodeScan& scan, const std::optional<FreezeFrame>& frame,
                       const std::optional<QString>& vin) {
    ordered_json modules = ordered_json::array();
    auto moduleEntry = [&modules](const QString& name) -> ordered_json& {
        for (ordered_json& module : modules)
            if (module["module"] == utf8(name))
                return module;
        modules.push_back({{"module", utf8(name)},
                           {"stored", ordered_json::array()},
                           {"pending", ordered_json::array()},
                           {"permanent", ordered_json::array()}});
        return modules.back();
    };
    const auto add = [&moduleEntry](const QList<TroubleCode>& codes, const char* kind) {
        for (const TroubleCode& code : codes)
            moduleEntry(code.module)[kind].push_back(
                {{"code", utf8(code.code)}, {"description", utf8(code.description())}});
    };
    add(scan.stored, "stored");
    add(scan.pending, "pending");
    add(scan.permanent, "permanent");

    ordered_json result{
        {"vin", textOrNull(vin)}, {"at", toJson(scan)["at"]}, {"mil", scan.mil}, {"modules", modules}};
    const ReadinessSummary readiness = summarizeReadiness(scan.readiness);
    result["readiness"] = {{"ready", readiness.ready()},
                           {"not_ready", readiness.incomplete()},
                           {"answer", utf8(readinessHeadline(readiness))},
                           {"modules", toJson(scan.readiness)}};
    if (frame)
        result["freeze_frame"] = toJson(*frame);
    return result;
}

LiveLines::LiveLines(const LiveState& state, QList<Sig> watched)
    : m_state(state), m_watched(std::move(watched)) {
    for (Sig sig : m_watched)
        m_atStart << m_state.updateCount(sig);
    m_seen = m_atStart;
}

std::optional<ordered_json> LiveLines::take(qint64 elapsedMs) {
    ordered_json line{{"t", seconds(elapsedMs)}};
    for (qsizetype i = 0; i < m_watched.size(); ++i) {
        const Sig sig = m_watched[i];
        const qint64 count = m_state.updateCount(sig);
        const std::optional<double> value = m_state.value(sig);
        if (count == m_seen[i] || !value)
            continue;
        m_seen[i] = count;
        line[utf8(sigName(sig))] = *value;
    }
    if (line.size() == 1)
        return std::nullopt;
    return line;
}

ordered_json LiveLines::summary(qint64 elapsedMs, const std::optional<PollStats>& polling) const {
    ordered_json updates = ordered_json::object();
    ordered_json rates = ordered_json::object();
    const double elapsed = seconds(elapsedMs);
    for (qsizetype i = 0; i < m_watched.size(); ++i) {
        const std::string name = utf8(sigName(m_watched[i]));
        const qint64 count = m_state.updateCount(m_watched[i]) - m_atStart[i];
        updates[name] = count;
        rates[name] = elapsed > 0 ? std::round(double(count) / elapsed * 100) / 100 : 0.0;
    }
    ordered_json loop;
    if (polling) {
        const auto rounded = [](std::optional<double> value) {
            return value ? ordered_json(std::round(*value * 100) / 100) : ordered_json();
        };
        loop = {{"updates_per_second", rounded(polling->updatesPerSecond())},
                {"mean_round_trip_ms", rounded(polling->meanRoundTripMs())},
                {"grouped", polling->grouped}};
    }
    return {
        {"summary", {{"seconds", elapsed}, {"updates", updates}, {"per_second", rates}, {"polling", loop}}}};
}

ordered_json profileJsonSummary(const ProfileStore& store, const LogProfile& profile) {
    const char* source = "user";
    switch (store.sourceOf(profile)) {
    case ProfileSource::builtIn:
        source = "builtin";
        break;
    case ProfileSource::shop:
        source = "shop";
        break;
    case ProfileSource::user:
        break;
    }
    ordered_json channels = ordered_json::array();
    for (const QString& id : profile.channels)
        channels.push_back(utf8(id));
    return {{"id", utf8(profile.id)},
            {"name", utf8(profile.name)},
            {"author", utf8(profile.author)},
            {"source", source},
            {"channels", std::move(channels)}};
}

ordered_json profilesJson(const ProfileStore& store) {
    ordered_json list = ordered_json::array();
    for (const LogProfile& profile : store.profiles())
        list.push_back(profileJsonSummary(store, profile));
    return {{"selected", utf8(store.selectedProfile().id)}, {"profiles", std::move(list)}};
}

ordered_json vehicleJson(const QString& vin, const VehicleInfo& info) {
    ordered_json fields = ordered_json::array();
    for (const VehicleField& field : kVehicleFieldTable)
        if (const std::optional<QString> value = info.value(QLatin1String(field.variable)))
            fields.push_back(
                {{"variable", field.variable},
                 {"label", utf8(tr(QString::fromUtf8(field.french), QString::fromUtf8(field.english)))},
                 {"value", utf8(*value)}});
    const std::optional<QString> note = info.decodeNote();
    return ordered_json{{"vin", utf8(vin)},
                        {"title", info.isEmpty() ? ordered_json(nullptr) : ordered_json(utf8(info.title()))},
                        {"note", note ? ordered_json(utf8(*note)) : ordered_json(nullptr)},
                        {"fields", std::move(fields)},
                        {"record", info.toJson()}};
}

void addRecallsJson(ordered_json& result, const RecallsAndBulletins& data) {
    const ordered_json lists = data.toJson();
    result["recalls"] = lists.at("recalls");
    result["bulletins"] = lists.at("bulletins");
}

ordered_json shopJson(const std::optional<TunedVehicleStatus>& status, bool staff) {
    // The shop's own record (its customer's name, the tune, the date) is for its staff.
    if (!staff)
        return ordered_json{{"tuned", tunedBadgeText(status, false).has_value()}};
    if (!status)
        return ordered_json{{"tuned", false}};
    const auto textOrNull = [&status](const char* member) {
        const QString text = status->text(member);
        return text.isEmpty() ? ordered_json(nullptr) : ordered_json(utf8(text));
    };
    const std::optional<QDate> tunedAt = status->tunedAt();
    return ordered_json{
        {"tuned", true},
        {"label", textOrNull("label")},
        {"tune", textOrNull("tune")},
        {"mode", textOrNull("mode")},
        {"owner", textOrNull("owner_name")},
        {"tunedAt", tunedAt ? ordered_json(utf8(tunedAt->toString(Qt::ISODate))) : ordered_json(nullptr)}};
}
