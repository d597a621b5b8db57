#pragma once

#include "core/json.h"
#include "recording/channel_info.h"

#include <QList>
#include <QString>
#include <memory>
#include <vector>

// The samples of one recording: the times, and one column per recorded
// channel in recording order, each as long as the times. A channel without a
// value at a sample holds NaN there (null in the log).
struct RecordedSeries {
    std::vector<double> t;
    std::vector<std::vector<double>> columns;
};

// Everything a log is made of, gathered when the recording stops. The samples
// are shared read-only, so handing the whole to the writer copies nothing big.
struct DriveLog {
    QString createdAt; // local ISO 8601 with milliseconds (and microseconds)
    double durationS = 0;
    ordered_json client = ordered_json::object();
    ordered_json vehicle = ordered_json::object();
    ordered_json profile = ordered_json::object();
    QList<ChannelInfo> channels;
    std::shared_ptr<const RecordedSeries> series = std::make_shared<RecordedSeries>();
    ordered_json events = ordered_json::array();
    ordered_json dtcStart;
    ordered_json dtcEnd;
    ordered_json freezeFrame;
    ordered_json misfireEnd;
};

inline constexpr auto kLogAppName = "QEM Zoro 1.0.0";
inline constexpr int kLogFormat = 1;

// The log object: {"format", "app", "createdAt", "durationS", "client",
// "vehicle", "profile", "channels", "t", "data", "events", "dtcStart",
// "dtcEnd", "freezeFrame", "misfireEnd"}. Numbers that are not finite are null.
ordered_json logObject(const DriveLog& drive);
