#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// One recorded channel as the review shows it: how the log describes it, and
// its samples, one per time of the drive, NaN where the log holds null.
struct DriveChannel {
    QString id;
    QString label;
    QString unit;
    double min = 0; // the range the log gives
    double max = 100;
    int decimals = 1;
    std::vector<double> values;
};

struct DriveMarker {
    double t = 0;
    QString text;
};

// A recorded drive, read once: the times and every channel's samples as plain
// numbers, and what surrounds the drive as the log holds it.
struct Drive {
    // Read from the report digest beside a sealed log: at most a few hundred
    // points per channel, no customer and no vehicle record.
    bool digestOnly = false;
    QString createdAt;
    double durationS = 0;
    ordered_json client = ordered_json::object();
    ordered_json vehicle = ordered_json::object();
    QString profileName;
    std::vector<double> t; // seconds since the start, not decreasing
    std::vector<DriveChannel> channels;
    std::vector<DriveMarker> markers;
    ordered_json dtcStart;
    ordered_json dtcEnd;
    ordered_json freezeFrame;
    ordered_json misfireEnd;

    std::optional<QString> vin() const;
    // The decoded make, model and year, or empty.
    QString vehicleTitle() const;
    // The index of the channel `id`, or nothing.
    std::optional<size_t> channelIndex(const QString& id) const;
    // Bytes held by the samples (times and values).
    size_t sampleBytes() const;
};

// The drive of a log's gzip payload, inflated and parsed in one pass: the
// samples go straight into their columns, without a JSON tree of them.
// Throws LogOpenError (from review/log_reader.h) when the payload does not
// inflate, is not a log object or would exceed `maxSize` bytes inflated.
Drive driveFromPayload(const QByteArray& gzipPayload, qsizetype maxSize);

// The same from the log's JSON text (tests, tools).
Drive driveFromJson(const QByteArray& json);

// The drive as a log object again ({"createdAt", "client", "vehicle",
// "profile", "channels", "t", "data", "events", the codes…}), NaN as null:
// what the report and the tools that read a log take.
ordered_json logObjectOf(const Drive& drive);

// The drive the report digest (".bilan.json") holds. Throws LogOpenError when
// it is not a digest.
Drive driveFromDigest(const ordered_json& digest);
