#pragma once

#include "core/json.h"

#include <QList>
#include <QString>
#include <optional>
#include <utility>

// One variable of the vehicle record that the screens show, with its labels.
struct VehicleField {
    const char* variable;
    const char* french;
    const char* english;
};

// The variables shown to the user, in the order they are shown.
extern const VehicleField kVehicleFieldTable[20];

// What the vPIC service knows of a VIN: its variables (as the service spells
// them: Make, ModelYear, DisplacementL…) and their values. Only meaningful
// values are kept: trimmed, never empty and never "Not Applicable".
class VehicleInfo {
public:
    using Entry = std::pair<QString, QString>;

    VehicleInfo() = default;
    // The members of one element of a reply's "Results", or of a saved record.
    static VehicleInfo fromObject(const ordered_json& object);

    // The record as one JSON object of text members.
    ordered_json toJson() const;
    // The record of a log and a report: the displayed variables that have a
    // value, in the table's order; nothing unless there is a make or a model.
    std::optional<ordered_json> logRecord() const;

    const QList<Entry>& entries() const { return m_entries; }
    std::optional<QString> value(const QString& variable) const;
    QString valueOrEmpty(const QString& variable) const { return value(variable).value_or(QString()); }

    // The VIN is not in the service's database.
    bool isEmpty() const;
    QString make() const { return valueOrEmpty(QStringLiteral("Make")); }
    QString model() const { return valueOrEmpty(QStringLiteral("Model")); }
    QString year() const { return valueOrEmpty(QStringLiteral("ModelYear")); }
    // Make, model, year and trim that are present, joined with one space.
    QString title() const;
    // The service's remark when it flagged the VIN (ErrorCode other than "0").
    std::optional<QString> decodeNote() const;
    // (label in the current language, value) of each displayed variable present.
    QList<std::pair<QString, QString>> displayFields() const;

    bool operator==(const VehicleInfo&) const = default;

private:
    QList<Entry> m_entries;
};

// A VIN that may name a file and be reused as a record: 17 characters of
// [0-9A-Z]. Anything else is still decoded, but never read from or written to
// a file.
bool isRecordableVin(const QString& vin);
