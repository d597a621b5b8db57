#include "report_save.h"

#include "core/texts.h"
#include "recording/recording_texts.h"
#include "ui/desktop_open.h"
#include "ui/fonts.h"
#include "ui/shell_actions.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

namespace {

PdfReportFonts programFonts() {
    loadFonts();
    return PdfReportFonts{titleFamily(), bodyFamily()};
}

void printReport(QWidget* parent, ShellActions& shell, const PdfReportInput& input) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted)
        return;
    try {
        paintReport(printer, input, programFonts());
    } catch (const AppError& e) {
        shell.showNotice(e.message(), std::chrono::seconds(6));
    }
}

} // namespace

ReportDialogs ReportDialogs::standard() {
    ReportDialogs dialogs;
    dialogs.choosePath = [](QWidget* parent, const QString& proposed) {
        // The program refuses an existing file itself, with its own words.
        return QFileDialog::getSaveFileName(
            parent, tr(QStringLiteral("Enregistrer le rapport PDF"), QStringLiteral("Save the PDF report")),
            proposed, tr(QStringLiteral("Documents PDF (*.pdf)"), QStringLiteral("PDF documents (*.pdf)")),
            nullptr, QFileDialog::DontConfirmOverwrite);
    };
    dialogs.afterSave = [](QWidget* parent, const QString& saved) {
        QMessageBox box(parent);
        box.setWindowTitle(pdfReportButtonText());
        box.setText(tr(QStringLiteral("Rapport enregistré : %1"), QStringLiteral("Report saved: %1"))
                        .arg(QDir::toNativeSeparators(saved)));
        QPushButton* open =
            box.addButton(tr(QStringLiteral("OUVRIR"), QStringLiteral("OPEN")), QMessageBox::AcceptRole);
        QPushButton* print =
            box.addButton(tr(QStringLiteral("IMPRIMER"), QStringLiteral("PRINT")), QMessageBox::ActionRole);
        box.addButton(tr(QStringLiteral("FERMER"), QStringLiteral("CLOSE")), QMessageBox::RejectRole);
        box.exec();
        if (box.clickedButton() == open)
            return Next::open;
        if (box.clickedButton() == print)
            return Next::print;
        return Next::close;
    };
    return dialogs;
}

QString saveLogReport(QWidget* parent, ShellActions& shell, const LogInfo& log, const ReportContext& context,
                      const ReportDialogs& dialogs) {
    const std::optional<ordered_json> summary = readSummary(log);
    if (!summary) {
        shell.showNotice(
            tr(QStringLiteral("Le résumé de ce trajet est introuvable : pas de rapport possible."),
               QStringLiteral("This drive's digest is missing: no report can be made.")),
            std::chrono::seconds(6));
        return {};
    }
    PdfReportInput input = reportInputFromSummary(*summary);
    input.customerName = context.customerName.trimmed();
    input.customerPhone = context.customerPhone.trimmed();
    input.vehicleTitle = context.vehicleTitle;
    return saveReport(parent, shell, input, dialogs);
}

QString saveReport(QWidget* parent, ShellActions& shell, const PdfReportInput& input,
                   const ReportDialogs& dialogs) {
    QByteArray pdf;
    QString proposed;
    try {
        pdf = renderPdfReport(input, programFonts());
        proposed = defaultReportPath(input.summary);
    } catch (const AppError& e) {
        shell.showNotice(e.message(), std::chrono::seconds(6));
        return {};
    }
    // Asked again until a free name is chosen or the user gives up.
    for (;;) {
        QString path = dialogs.choosePath(parent, proposed);
        if (path.isEmpty())
            return {};
        if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            path += QStringLiteral(".pdf");
        try {
            savePdfReport(pdf, path);
        } catch (const PdfReportError& e) {
            shell.showNotice(e.message(), std::chrono::seconds(6));
            // Taken: the same place is offered again under a free name.
            if (!QFileInfo::exists(path))
                return {};
            proposed = freePathLike(path);
            continue;
        }
        switch (dialogs.afterSave(parent, path)) {
        case ReportDialogs::Next::open:
            if (const std::optional<QString> problem = openWithDesktop(path))
                shell.showNotice(*problem);
            break;
        case ReportDialogs::Next::print:
            printReport(parent, shell, input);
            break;
        case ReportDialogs::Next::close:
            break;
        }
        return path;
    }
}
