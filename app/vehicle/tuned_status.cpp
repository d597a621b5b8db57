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

QString TunedVehicleStatus::text(const char* member) const {
    const auto found = reply.find(member);
    return found != reply.end() && found->is_string() ? qstr(*found) : QString();
}

std::optional<QDate> TunedVehicleStatus::tunedAt() const {
    const QString value = text("tuned_at").trimmed();
    // The backend may answer a date column or a timestamp: the day is what counts.
    if (value.size() != 10 && (value.size() < 11 || (value[10] != u'T' && value[10] != u' ')))
        return std::nullopt;
    const QDate date = QDate::fromString(value.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}
