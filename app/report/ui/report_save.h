#pragma once

#include "recording/log_files.h"
#include "report/pdf_report.h"

#include <QString>
#include <functional>

class QWidget;
class ShellActions;

// What the window knows beyond a log's digest.
struct ReportContext {
    QString customerName;
    QString customerPhone;
    QString vehicleTitle;
};

// The dialogs of saving a report, replaceable in tests.
struct ReportDialogs {
    // The path chosen from `proposed`, or empty when cancelled.
    std::function<QString(QWidget* parent, const QString& proposed)> choosePath;
    // After saving: what the user wants next.
    enum class Next { close, open, print };
    std::function<Next(QWidget* parent, const QString& saved)> afterSave;

    // The desktop's file dialog and a question with OPEN / PRINT / CLOSE.
    static ReportDialogs standard();
};

// "RAPPORT PDF" / "PDF REPORT" for a saved log: its digest made into the
// report in the current language, a place asked for (the data folder's
// "Rapports" by default; an existing file is never replaced, the user is asked
// again), then opened or printed as the user chooses. Problems are told
// through the shell's notices. Returns the saved path, or empty.
QString saveLogReport(QWidget* parent, ShellActions& shell, const LogInfo& log, const ReportContext& context,
                      const ReportDialogs& dialogs = ReportDialogs::standard());

// The same for a report already put together (the inbox's, with the shop's
// remark): proposed under defaultReportPath of its digest.
QString saveReport(QWidget* parent, ShellActions& shell, const PdfReportInput& input,
                   const ReportDialogs& dialogs = ReportDialogs::standard());
