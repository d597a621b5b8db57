#include "recorded_drive.h"

#include <QStringList>

namespace {

QString text(const ordered_json& object, const char* key) {
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? qstr(*it) : QString();
}

ordered_json member(const ordered_json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? ordered_json(nullptr) : *it;
}

} // namespace

std::optional<QString> Drive::vin() const {
    const QString value = text(vehicle, "vin");
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

QString Drive::vehicleTitle() const {
    const ordered_json record = member(vehicle, "vehicle");
    QStringList words;
    for (const char* key : {"ModelYear", "Make", "Model", "Trim"}) {
        const ordered_json value = member(record, key);
        if (value.is_string() && !value.get_ref<const std::string&>().empty())
            words << qstr(value);
        else if (value.is_number())
            words << QString::fromStdString(value.dump());
    }
    return words.join(u' ');
}

std::optional<size_t> Drive::channelIndex(const QString& id) const {
    for (size_t i = 0; i < channels.size(); ++i)
        if (channels[i].id == id)
            return i;
    return std::nullopt;
}

size_t Drive::sampleBytes() const {
    size_t bytes = t.size() * sizeof(double);
    for (const DriveChannel& channel : channels)
        bytes += channel.values.size() * sizeof(double);
    return bytes;
}
