#pragma once

#include "report/ui/report_save.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

struct Drive;
class DrivePlot;
class DriveReview;
class QLabel;
class QPushButton;
class QTableWidget;
class TrimWindow;

// The review of one recorded drive: a header (vehicle, VIN, profile, date,
// duration, customer), the stacked plots on one time axis, and beside them
// the channels (shown or not, in which area, with their unit, range and the
// visible stretch's minimum, maximum and mean). From here: the shop's key,
// the CSV and PNG exports, the PDF report, the whole drive, and the codes, freeze frame,
// misfires and markers. It shows the DriveReview it is given and refreshes on
// its changes.
class ReviewWindow : public QDialog {
    Q_OBJECT
public:
    // The file choices the window asks of the user; tests answer them.
    struct Choosers {
        // The PEM of the shop's private key, or empty when cancelled.
        std::function<QString(QWidget*)> keyFile;
        // Where to save, given a proposed name and a filter; empty when cancelled.
        std::function<QString(QWidget*, const QString&, const QString&)> saveFile;
        // Where the PDF report goes, and what follows its saving.
        ReportDialogs report;
    };
    static Choosers fileDialogs();

    explicit ReviewWindow(DriveReview& review, Choosers choosers = fileDialogs(), QWidget* parent = nullptr);

    DrivePlot* plot() const { return m_plot; }
    DriveReview& review() const { return m_review; }
    // Offers "REJOUER" / "REPLAY": plays the drive on the dashboards from the cursor.
    using ReplayStarter = std::function<void(std::shared_ptr<const Drive>, std::optional<double> from)>;
    void setReplayStarter(ReplayStarter starter);
    void startReplay();
    // The E85 fuel analysis of this drive, in its own window.
    TrimWindow* showTrims();
    // The last message of an action (an export written, a failure).
    QString notice() const;

    // The actions behind the buttons.
    void chooseKey();
    void exportCsv(bool shownOnly);
    void exportPng();
    // "RAPPORT PDF": the report of the drive on show, with its customer and car.
    void saveReport();
    void showDetails();

private:
    void refresh();
    void rebuildChannels();
    void refreshStats();
    void showNotice(const QString& text, bool failure);
    QString proposedName(const QString& suffix) const;

    DriveReview& m_review;
    Choosers m_choosers;
    QLabel* m_title;
    QLabel* m_facts;
    QLabel* m_problem;
    QLabel* m_loading;
    QLabel* m_notice;
    QPushButton* m_keyButton;
    QPushButton* m_csvButton;
    QPushButton* m_pngButton;
    QPushButton* m_pdfButton;
    QPushButton* m_wholeButton;
    QPushButton* m_detailsButton;
    QPushButton* m_replayButton;
    QPushButton* m_trimButton;
    QPointer<TrimWindow> m_trims;
    ReplayStarter m_replayStarter;
    DrivePlot* m_plot;
    QTableWidget* m_channels;
    const void* m_shownDrive = nullptr;
    bool m_updatingTable = false;
};

// Opens a review window for the log at `path` over `parent`, with the key
// file chosen earlier; `rememberKey` keeps a newly chosen key file's path.
// The window owns its review and deletes itself when closed.
ReviewWindow* openReviewWindow(QWidget* parent, const QString& path, const QString& keyPath,
                               std::function<void(const QString&)> rememberKey);
