#pragma once

#include "vehicle/recalls.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class BackendClient;

// Recalls and bulletins of one make/model/year from the NHTSA API, kept for 7
// days in Vehicules\nhtsa_{key}.json, and the documents of a bulletin.
class RecallsBulletins : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    static constexpr std::chrono::hours kCacheAge{24 * 7};

    explicit RecallsBulletins(BackendClient& backend, Clock clock = &QDateTime::currentDateTimeUtc,
                              QObject* parent = nullptr);

    // The cached data while younger than 7 days (unless `force`), else both
    // requests, then the cache is written (its failure ignored). A failed
    // request fails the whole and leaves the cache as it was.
    QCoro::Task<RecallsAndBulletins> fetchRecallsAndBulletins(QString make, QString model, QString year,
                                                              bool force);
    // The address of the bulletin's first document, or nothing.
    QCoro::Task<std::optional<QString>> findBulletinDocument(qint64 nhtsaId);

    static QString cachePath(const QString& make, const QString& model, const QString& year);

private:
    BackendClient& m_backend;
    Clock m_clock;
};
