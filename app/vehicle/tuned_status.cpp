#include "tuned_status.h"

std::optional<TunedVehicleStatus> TunedVehicleStatus::fromReply(const ordered_json& reply) {
    if (!reply.is_object())
        return std::nullopt;
    const auto qem = reply.find("qem");
    if (qem == reply.end() || !qem->is_boolean() || !qem->get<bool>())
        return std::nullopt;
    return TunedVehicleStatus{reply};
}

std::optional<bool> TunedVehicleStatus::calibrationMatches() const {
    const auto match = reply.find("cal_match");
    if (match == reply.end() || !match->is_boolean())
        return std::nullopt;
    return match->get<bool>();
}
