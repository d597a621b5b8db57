#pragma once

#include "review/drive_loader.h"
#include "review/drive_overlay.h"
#include "review/drive_view.h"

#include <QObject>
#include <QString>

// The drive under review: which log is open, with which private key, what its
// loading gave, and the view of it. One log at a time; opening another while
// one loads drops the earlier one's result.
class DriveReview : public QObject {
    Q_OBJECT
public:
    enum class State { empty, loading, ready, failed };

    // `keyPath`: the PEM file of the shop's private key chosen earlier, or empty.
    explicit DriveReview(QString keyPath = {}, QObject* parent = nullptr);

    State state() const { return m_state; }
    const QString& path() const { return m_path; }
    const QString& keyPath() const { return m_keyPath; }
    // The drive being shown, or null.
    const Drive* drive() const { return m_loaded.drive.get(); }
    std::shared_ptr<const Drive> sharedDrive() const { return m_loaded.drive; }
    const LoadedDrive& loaded() const { return m_loaded; }
    // Why the whole drive is not shown, in the user's language; empty when it is.
    const QString& problem() const { return m_loaded.problem; }

    DriveView& view() { return m_view; }
    const DriveView& view() const { return m_view; }

    // Reads the log on a worker; `changed` when it is there (or failed).
    // Completes once this load has finished or been replaced.
    QCoro::Task<> open(QString path);
    // Another private key: remembered (keyPathChosen) and the open log read
    // again with it. Only the file's path is kept, never the key.
    QCoro::Task<> useKey(QString keyPath);
    // A second drive over this one (opened with the same key), or none.
    // Opening one while it loads drops the earlier one; a failure says why.
    QCoro::Task<> openOverlay(QString path);
    void setOverlay(std::shared_ptr<const Drive> other);
    void closeOverlay();
    DriveOverlay* overlay() { return m_overlay ? &*m_overlay : nullptr; }
    const DriveOverlay* overlay() const { return m_overlay ? &*m_overlay : nullptr; }
    const QString& overlayPath() const { return m_overlayPath; }
    const QString& overlayProblem() const { return m_overlayProblem; }

    // The view changed (zoom, pan, cursor, channels): tells the screens.
    void viewChanged() { emit changed(); }

signals:
    void changed();
    void keyPathChosen(const QString& path);

private:
    State m_state = State::empty;
    QString m_path;
    QString m_keyPath;
    LoadedDrive m_loaded;
    DriveView m_view;
    int m_generation = 0;
    std::optional<DriveOverlay> m_overlay;
    QString m_overlayPath;
    QString m_overlayProblem;
    int m_overlayGeneration = 0;
};
