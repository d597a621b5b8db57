#pragma once

#include "review/drive.h"

#include <QCoroTask>
#include <QString>
#include <memory>

// What opening a log file gave: the drive to show (the whole drive, or the
// digest beside a sealed log), and why the whole drive is not shown.
struct LoadedDrive {
    std::shared_ptr<const Drive> drive; // null when there is nothing to show
    QString problem;                    // empty when the whole drive is shown
    bool sealed = false;
    bool wholeDrive() const { return drive && !drive->digestOnly; }
};

// Logs larger than this are not read (nothing a car drive makes comes near).
inline constexpr qint64 kMaxReviewedLogSize = qint64(1) << 31;

// Reads the log at `path` on the calling thread: a plain log as it is; a
// sealed one with the private key in the PEM file `keyPath`, or, without a
// key or when the key does not open it, the report digest saved beside it.
// The file is read once, decrypted and inflated once, and its samples parsed
// into columns in the same pass. Never throws: failures become `problem`.
LoadedDrive loadDriveFile(const QString& path, const QString& keyPath);

// The same on a background thread; the window goes on meanwhile.
QCoro::Task<LoadedDrive> loadDrive(QString path, QString keyPath);
