#pragma once

#include "core/json.h"
#include "diagnostics/recorded_drive.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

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
