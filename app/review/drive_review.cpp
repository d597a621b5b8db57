#include "drive_review.h"

#include "core/async.h"
#include "core/texts.h"

#include <QPointer>

DriveReview::DriveReview(QString keyPath, QObject* parent) : QObject(parent), m_keyPath(std::move(keyPath)) {}

QCoro::Task<> DriveReview::open(QString path) {
    QPointer<DriveReview> self(this);
    const int generation = ++m_generation;
    m_path = path;
    m_state = State::loading;
    emit changed();
    LoadedDrive loaded = co_await loadDrive(path, m_keyPath);
    // A small log may be read before open() even returns: the result always
    // arrives from the event loop, so a caller sees "loading" first.
    co_await resumeFromEventLoop();
    if (!self || generation != m_generation)
        co_return;
    m_loaded = std::move(loaded);
    m_state = m_loaded.drive ? State::ready : State::failed;
    m_view = m_loaded.drive ? DriveView(*m_loaded.drive) : DriveView();
    // The overlay was laid over the drive now gone.
    m_overlay.reset();
    emit changed();
}

QCoro::Task<> DriveReview::useKey(QString keyPath) {
    m_keyPath = keyPath;
    emit keyPathChosen(keyPath);
    if (!m_path.isEmpty())
        co_await open(m_path);
}

QCoro::Task<> DriveReview::openOverlay(QString path) {
    QPointer<DriveReview> self(this);
    const int generation = ++m_overlayGeneration;
    LoadedDrive loaded = co_await loadDrive(path, m_keyPath);
    co_await resumeFromEventLoop();
    if (!self || generation != m_overlayGeneration)
        co_return;
    if (!loaded.wholeDrive() || !m_loaded.wholeDrive()) {
        m_overlayProblem =
            loaded.problem.isEmpty()
                ? ::tr(QStringLiteral("Les deux trajets complets sont nécessaires pour comparer."),
                       QStringLiteral("Both whole drives are needed to compare."))
                : loaded.problem;
        emit changed();
        co_return;
    }
    m_overlayPath = path;
    setOverlay(loaded.drive);
}

void DriveReview::setOverlay(std::shared_ptr<const Drive> other) {
    if (!m_loaded.drive || !other)
        return;
    m_overlay.emplace(m_loaded.drive, std::move(other));
    m_overlayProblem.clear();
    emit changed();
}

void DriveReview::closeOverlay() {
    ++m_overlayGeneration;
    m_overlay.reset();
    m_overlayPath.clear();
    m_overlayProblem.clear();
    emit changed();
}
