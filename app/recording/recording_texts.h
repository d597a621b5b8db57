#pragma once

#include "recording/channel_info.h"
#include "recording/log_files.h"
#include "recording/log_profile.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

// What the recording screens write, in the current language, kept apart from
// the widgets so it can be checked without a display.

// "MM:SS", two digits each; minutes are not capped at 59.
QString minutesSeconds(std::chrono::milliseconds elapsed);
// A saved log's duration as "MM:SS" (its seconds rounded to milliseconds first).
QString durationText(double seconds);
// "{n} voies · ratés · {m} constructeur" / "{n} channels · misfires · {m} manufacturer",
// the two last parts only when they apply.
QString profileSummaryLine(const LogProfile& profile);
// "DD/MM HH:MM".
QString logDateText(const QDateTime& date);
// The second line of a saved log's card: duration, then codes and sent state when they apply.
QString logDetailLine(const LogInfo& info);
// "{label}  {value} {unit}", or "{label}  —" without a value.
QString channelChipText(const ChannelInfo& channel, std::optional<double> value);
// What the recording pane says once its log is saved: sealed for the shop or not.
QString logSavedNotice(const LogInfo& info);
// Drives that waited unsaved, written into a folder the user chose.
QString unsavedDrivesSavedNotice(qsizetype count, const QString& folder);
// "Enregistrement impossible : {error}" / "Recording failed: {error}".
QString recordingFailedText(const QString& error);
// "RAPPORT PDF" / "PDF REPORT": the action that makes a drive's report to keep.
QString pdfReportButtonText();

// The report the driving-diagnosis card offers to send: its own when it has
// one, else the newest saved log while it is unsent, else none.
std::optional<LogInfo> currentReport(const std::optional<LogInfo>& own, const QList<LogInfo>& logs);
