// The shop's record of the cars it tuned, behind two remote procedures:
// qem_vehicle_status answers whether a VIN is flagged and whether the
// calibration sent matches the reference; flag_qem_vehicle records a car
// (staff only). The reference is compared by its Cal ID / CVN pairs: module
// names follow the language of the program that read them.

#include "local_backend.h"

#include <set>
#include <utility>

namespace qem_backend {

namespace {

using Identity = std::pair<std::string, std::string>;

std::string textOf(const json& object, const char* member) {
    const auto found = object.find(member);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The Cal ID / CVN pairs of a calibration list ([{"module", "obd", "gm"}]).
std::set<Identity> identities(const json& modules) {
    std::set<Identity> found;
    if (!modules.is_array())
        return found;
    for (const json& module : modules) {
        if (!module.is_object())
            continue;
        for (const char* list : {"obd", "gm"}) {
            const auto entries = module.find(list);
            if (entries == module.end() || !entries->is_array())
                continue;
            for (const json& entry : *entries)
                if (entry.is_object())
                    found.insert({textOf(entry, "calId"), textOf(entry, "cvn")});
        }
    }
    return found;
}

Reply invalid(const std::string& message) {
    return Reply::json(400,
                       {{"code", "22023"}, {"details", nullptr}, {"hint", nullptr}, {"message", message}});
}

Reply status(const json& p, State& state) {
    const std::string vin = textOf(p, "vin");
    if (vin.empty())
        return invalid("vin missing");
    const auto record = state.tunedVehicles.find(vin);
    if (record == state.tunedVehicles.end())
        return Reply::json(200, {{"qem", false}});
    json reply{{"qem", true}};
    for (const char* member : {"label", "tune", "mode", "tuned_at", "owner_name", "note"})
        reply[member] = record->second.value(member, json(nullptr));
    const std::set<Identity> read = identities(p.value("calibration", json::array()));
    const std::set<Identity> reference = identities(record->second.value("calibration", json::array()));
    if (!read.empty() && reference.empty())
        // A car flagged before its calibration was read: this reading becomes the reference.
        record->second["calibration"] = p["calibration"];
    else if (!read.empty())
        reply["cal_match"] = read == reference;
    return Reply::json(200, reply);
}

Reply flag(const json& p, const std::optional<std::string>& userId, State& state) {
    const User* user = userId ? state.userById(*userId) : nullptr;
    if (!user || !user->isAdmin)
        return Reply::json(403, {{"code", "42501"},
                                 {"details", nullptr},
                                 {"hint", nullptr},
                                 {"message", "permission denied: QEM staff only"}});
    const std::string vin = textOf(p, "vin");
    if (vin.size() != 17)
        return invalid("vin must have 17 characters");
    json record = json::object();
    for (const char* member : {"label", "owner_name", "tune", "note", "mode", "tuned_at"})
        record[member] = p.value(member, json(nullptr));
    const auto earlier = state.tunedVehicles.find(vin);
    if (p.contains("calibration"))
        record["calibration"] = p["calibration"];
    else if (earlier != state.tunedVehicles.end() && earlier->second.contains("calibration"))
        record["calibration"] = earlier->second["calibration"];
    record["flagged_by"] = user->email;
    state.tunedVehicles[vin] = std::move(record);
    return Reply::json(200, {{"ok", true}});
}

} // namespace

std::optional<Reply> tunedVehicleCall(const RpcCall& call, State& state) {
    if (call.fn != "qem_vehicle_status" && call.fn != "flag_qem_vehicle")
        return std::nullopt;
    const auto p = call.body.find("p");
    if (p == call.body.end() || !p->is_object())
        return invalid("p missing");
    return call.fn == "qem_vehicle_status" ? status(*p, state) : flag(*p, call.user, state);
}

} // namespace qem_backend
