#include "tuned_status.h"

#include <set>
#include <utility>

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

namespace {

using Identity = std::pair<QString, QString>;

QString memberText(const ordered_json& object, const char* member) {
    const auto found = object.find(member);
    return found != object.end() && found->is_string() ? qstr(*found) : QString();
}

} // namespace

bool TunedVehicleStatus::hasReference() const {
    const auto reference = reply.find("reference");
    return reference != reply.end() && reference->is_array() && !reference->empty();
}

QList<CalibrationDifference> TunedVehicleStatus::differences(const QList<ModuleCalibration>& read) const {
    if (!hasReference())
        return {};
    // Compared by Cal ID and CVN: module names follow the language of whoever read them.
    std::set<Identity> reference;
    for (const ordered_json& module : reply.at("reference")) {
        if (!module.is_object())
            continue;
        for (const char* list : {"obd", "gm"}) {
            const auto entries = module.find(list);
            if (entries == module.end() || !entries->is_array())
                continue;
            for (const ordered_json& entry : *entries)
                if (entry.is_object())
                    reference.insert({memberText(entry, "calId"), memberText(entry, "cvn")});
        }
    }
    QList<CalibrationDifference> differing;
    for (const ModuleCalibration& module : read)
        for (const QList<CalibrationId>* list : {&module.obd, &module.gm})
            for (const CalibrationId& id : *list)
                if (!reference.count({id.calId, id.cvn.value_or(QString())}))
                    differing << CalibrationDifference{module.module, id.calId, id.cvn};
    return differing;
}
