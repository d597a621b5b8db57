#include "drive_review.h"

#include <QPointer>

DriveReview::DriveReview(QString keyPath, QObject* parent) : QObject(parent), m_keyPath(std::move(keyPath)) {}

QCoro::Task<> DriveReview::open(QString path) {
    QPointer<DriveReview> self(this);
    const int generation = ++m_generation;
    m_path = path;
    m_state = State::loading;
    emit changed();
    LoadedDrive loaded = co_await loadDrive(path, m_keyPath);
    if (!self || generation != m_generation)
        co_return;
    m_loaded = std::move(loaded);
    m_state = m_loaded.drive ? State::ready : State::failed;
    m_view = m_loaded.drive ? DriveView(*m_loaded.drive) : DriveView();
    emit changed();
}

QCoro::Task<> DriveReview::useKey(QString keyPath) {
    m_keyPath = keyPath;
    emit keyPathChosen(keyPath);
    if (!m_path.isEmpty())
        co_await open(m_path);
}
