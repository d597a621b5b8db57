#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <optional>

using SystemTime = std::chrono::system_clock::time_point;

// Local "2026-01-31 14:05:09.123", with the microseconds appended when they are
// not zero ("2026-01-31 14:05:09.123456"). Used by the journals.
QString dateTimeText(SystemTime when);

// Local "14:05:09.123": the time of the journal lines.
QString lineTimeText(SystemTime when);

// UTC ISO 8601 with milliseconds and "Z" ("2025-03-07T13:05:09.123Z"): events.
QString utcIsoText(const QDateTime& when);

// Local ISO 8601 without zone ("2025-03-07T14:05:09"): file names and logs.
QString localIsoText(const QDateTime& when);

// Local ISO 8601 without zone, with milliseconds and, when they are not zero,
// microseconds ("2026-03-05T14:07:09.123", "2026-03-05T14:07:09.123456").
QString localIsoMicrosText(SystemTime when);

// A local date and time written as "yyyy-MM-ddTHH:mm:ss" with an optional
// fraction of up to nine digits (kept to the millisecond); nothing for any
// other text. Read without the C library's locale.
std::optional<QDateTime> parseLocalIso(const QString& text);
