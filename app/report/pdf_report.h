#pragma once

#include "core/app_error.h"
#include "core/json.h"

#include <QByteArray>
#include <QString>

class QPagedPaintDevice;

// What the customer's report to keep is made of: the report digest (the
// content of ".bilan.json", or the one built from a log), and what the log
// itself adds when it is at hand (the car's identity and calibrations, the
// customer's contact) or the inbox knows (the customer's message).
struct PdfReportInput {
    ordered_json summary = ordered_json::object();
    // The log's "vehicle" object ({"vin", "vehicle", "calibration", …}), or null.
    ordered_json vehicle;
    // A title for the car when the log has no decoded record ("Mégane RS").
    QString vehicleTitle;
    QString customerName;
    QString customerPhone;
    QString customerEmail;
    QString customerMessage;
    // The shop's remark, added by staff.
    QString remark;
};

// The input from a decoded log object: its digest built as the log writer
// builds it, its vehicle and client.
PdfReportInput reportInputFromLog(const ordered_json& log);
// The input from a report digest alone.
PdfReportInput reportInputFromSummary(const ordered_json& summary);

// The families the document's texts use (the program's fonts once loaded).
struct PdfReportFonts {
    QString title;
    QString body;
};

// A report that could not be made or written; the message says why.
class PdfReportError : public AppError {
public:
    using AppError::AppError;
};

// The one- or two-page A4 document, in the current language (texts, numbers
// and dates), with the shop's logo. Needs a QGuiApplication.
QByteArray renderPdfReport(const PdfReportInput& input, const PdfReportFonts& fonts);

// The same document painted on any paged device (a printer set to A4).
void paintReport(QPagedPaintDevice& device, const PdfReportInput& input, const PdfReportFonts& fonts);

// Writes `bytes` to `path` through a temporary file beside it, never
// replacing a file already there. Throws PdfReportError.
void savePdfReport(const QByteArray& bytes, const QString& path);

// A free name in the data folder's "Rapports" for the report of this digest:
// "Rapport_<VIN>_<date>.pdf" / "Report_…", then " (2)"… when taken.
QString defaultReportPath(const ordered_json& summary);

// `path` when nothing is there, else the first free "name (2).pdf", "name (3).pdf"…
QString freePathLike(const QString& path);
