#include "vehicle_info.h"

#include "core/texts.h"

#include <QRegularExpression>
#include <QSet>

const VehicleField kVehicleFieldTable[20] = {
    {"Make", "Marque", "Make"},
    {"Model", "Modèle", "Model"},
    {"ModelYear", "Année", "Year"},
    {"Trim", "Finition", "Trim"},
    {"Series", "Série", "Series"},
    {"BodyClass", "Carrosserie", "Body class"},
    {"DisplacementL", "Cylindrée (L)", "Displacement (L)"},
    {"EngineCylinders", "Cylindres", "Cylinders"},
    {"EngineModel", "Moteur", "Engine"},
    {"EngineHP", "Puissance (ch SAE)", "Power (SAE hp)"},
    {"FuelTypePrimary", "Carburant", "Fuel"},
    {"FuelTypeSecondary", "Carburant secondaire", "Secondary fuel"},
    {"ElectrificationLevel", "Électrification", "Electrification"},
    {"Turbo", "Turbo", "Turbo"},
    {"TransmissionStyle", "Boîte de vitesses", "Transmission"},
    {"TransmissionSpeeds", "Nombre de rapports", "Number of gears"},
    {"DriveType", "Transmission", "Drive type"},
    {"PlantCity", "Usine (ville)", "Plant (city)"},
    {"PlantCountry", "Usine (pays)", "Plant (country)"},
    {"Manufacturer", "Constructeur", "Manufacturer"},
};

namespace {

// A member's value as text; null (and what cannot be text) is empty.
QString valueText(const ordered_json& value) {
    if (value.is_string())
        return qstr(value);
    if (value.is_number() || value.is_boolean())
        return QString::fromStdString(value.dump());
    return {};
}

} // namespace

VehicleInfo VehicleInfo::fromObject(const ordered_json& object) {
    VehicleInfo info;
    if (!object.is_object())
        return info;
    // Two names can read the same once made text (invalid UTF-8): the first counts.
    QSet<QString> names;
    for (const auto& [name, value] : object.items()) {
        const QString text = valueText(value).trimmed();
        if (text.isEmpty() || text == QLatin1String("Not Applicable"))
            continue;
        const QString variable = QString::fromStdString(name);
        if (names.contains(variable))
            continue;
        names.insert(variable);
        info.m_entries.append({variable, text});
    }
    return info;
}

ordered_json VehicleInfo::toJson() const {
    ordered_json object = ordered_json::object();
    // The names come from one object's members, so they differ: appended
    // straight to the members, without the search for an existing name that
    // makes each insertion into an ordered object cost the whole object.
    auto& members = static_cast<std::vector<ordered_json::object_t::value_type>&>(
        object.get_ref<ordered_json::object_t&>());
    members.reserve(std::size_t(m_entries.size()));
    for (const auto& [name, value] : m_entries)
        members.emplace_back(utf8(name), utf8(value));
    return object;
}

std::optional<ordered_json> VehicleInfo::logRecord() const {
    if (!value(QStringLiteral("Make")) && !value(QStringLiteral("Model")))
        return std::nullopt;
    ordered_json record = ordered_json::object();
    for (const VehicleField& field : kVehicleFieldTable)
        if (const auto text = value(QLatin1String(field.variable)))
            record[field.variable] = utf8(*text);
    return record;
}

std::optional<QString> VehicleInfo::value(const QString& variable) const {
    for (const auto& [name, value] : m_entries)
        if (name == variable)
            return value;
    return std::nullopt;
}

bool VehicleInfo::isEmpty() const {
    return !value(QStringLiteral("Make")) && !value(QStringLiteral("Model"));
}

QString VehicleInfo::title() const {
    QStringList parts;
    for (const char* variable : {"Make", "Model", "ModelYear", "Trim"})
        if (const auto text = value(QLatin1String(variable)))
            parts << *text;
    return parts.join(u' ');
}

std::optional<QString> VehicleInfo::decodeNote() const {
    const auto code = value(QStringLiteral("ErrorCode"));
    if (!code || *code == QLatin1String("0"))
        return std::nullopt;
    return value(QStringLiteral("ErrorText"));
}

QList<std::pair<QString, QString>> VehicleInfo::displayFields() const {
    QList<std::pair<QString, QString>> fields;
    for (const VehicleField& field : kVehicleFieldTable)
        if (const auto text = value(QLatin1String(field.variable)))
            fields.append({::tr(QString::fromUtf8(field.french), QString::fromUtf8(field.english)), *text});
    return fields;
}

bool isRecordableVin(const QString& vin) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Z]{17}$"));
    return pattern.match(vin).hasMatch();
}
