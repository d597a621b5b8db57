#pragma once

#include "cloud/backend_timings.h"
#include "core/json.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <optional>

class BackendClient;
class TransferControl;

// One customer's report as the shop's inbox lists it (a diag_reports row).
struct InboxReport {
    qint64 id = 0;
    QDateTime createdAt;
    QString customerName;
    QString customerEmail;
    QString vin;
    QString vehicleTitle;
    QString message;
    // The log's object in the "logs" bucket, and its size (0: not given).
    QString logPath;
    qint64 logSize = 0;
    // The report digest without its series ("durationS", "dtcStart", "stats"…).
    ordered_json summary;
    // "nouveau", "vu" or "répondu".
    QString status;

    // Nothing for a row without a usable id.
    static std::optional<InboxReport> fromRow(const ordered_json& row);
    ordered_json toRow() const;
};

// The digest's figures the inbox shows on one line.
struct InboxDigest {
    std::optional<double> durationS;
    std::optional<int> codesAtStart;
    std::optional<int> codesAtEnd;
    std::optional<double> ethanolMin;
    std::optional<double> ethanolMax;
    // The sum of the cylinders' current counts, when any were read.
    std::optional<int> misfires;
};
InboxDigest inboxDigest(const ordered_json& summary);
// "12 min · codes 2 → 0 · E 62–71 % · ratés 3", in the current language.
QString inboxDigestText(const InboxDigest& digest);
// "nouveau" / "new", "vu" / "seen", "répondu" / "answered".
QString inboxStatusText(const QString& status);

// How long the inbox's requests may take, and how often it refreshes.
struct InboxTimings {
    HttpLimits list{std::chrono::seconds(10), std::chrono::seconds(20)};
    // The download's connection, then each pause while the log arrives…
    HttpLimits download{std::chrono::seconds(10), std::chrono::seconds(30)};
    // …and the whole download.
    std::chrono::milliseconds downloadWhole{std::chrono::minutes(15)};
    // While the inbox is shown.
    std::chrono::milliseconds refreshPeriod{std::chrono::minutes(3)};
};

// The shop's inbox of customers' reports, for staff: the list a page at a
// time, newest first, the count of new ones, the logs downloaded into the data
// folder's "Reçus" and the status of each report. The last list is kept in
// "Reçus" too, so that, offline, the inbox still shows it and opens the logs
// already downloaded. The backend refuses anyone who is not staff; so does
// this object, before asking.
class ShopInbox : public QObject {
    Q_OBJECT
public:
    struct Options {
        InboxTimings timings;
        int pageSize = 25;
        // A log is never larger than the bucket allows (50 MiB); some margin.
        qint64 maxLogBytes = 64LL * 1024 * 1024;
    };

    ShopInbox(BackendClient& backend, Options options, QObject* parent = nullptr);
    explicit ShopInbox(BackendClient& backend, QObject* parent = nullptr)
        : ShopInbox(backend, Options{}, parent) {}
    ~ShopInbox() override;

    // Whether the signed-in account is staff; the inbox does nothing otherwise.
    void setStaff(bool staff);
    bool isStaff() const { return m_staff; }

    const QList<InboxReport>& reports() const { return m_reports; }
    std::optional<InboxReport> report(qint64 id) const;
    // Another page exists at the backend.
    bool hasMore() const { return m_hasMore; }
    int newCount() const { return m_newCount; }
    bool isRefreshing() const { return m_refreshing; }
    // Why the last refresh failed ("La liste n'a pas pu être actualisée : …"),
    // or nothing after a refresh that worked.
    const std::optional<QString>& problem() const { return m_problem; }
    // When the list was last read from the backend (invalid: never).
    const QDateTime& refreshedAt() const { return m_refreshedAt; }
    // Only the reports of this status, or every one (empty).
    void setStatusFilter(const QString& status);
    const QString& statusFilter() const { return m_statusFilter; }

    // Reads the list kept by the last refresh (at start, before any request).
    void loadKept();
    // The first page again, and the count of new reports. Never fails: a
    // failure keeps the list shown and sets problem(). A refresh already
    // running makes this return at once.
    QCoro::Task<> refresh();
    // The next page, appended. Never fails, as refresh.
    QCoro::Task<> loadMore();

    // Where the report's log is (or will be) kept: "Reçus/<id>_<file name>".
    QString keptLogPath(const InboxReport& report) const;
    bool isDownloaded(qint64 id) const;
    bool isDownloading(qint64 id) const { return m_downloads.contains(id); }
    // Bytes received and expected (-1: unknown) of a download under way.
    std::pair<qint64, qint64> downloadProgress(qint64 id) const;

    // The report's log on this computer: kept from before, or downloaded now
    // into a temporary file that becomes the kept one only once whole. Fails
    // with the message to show (offline, refused, stalled, too large,
    // incomplete, cancelled); nothing is left behind then. A second call while
    // the report's download runs fails at once.
    QCoro::Task<QString> fetchLog(qint64 id);
    // Ends the report's download under way: fetchLog fails with "cancelled".
    void cancelDownload(qint64 id);

    // Opening a report: its log fetched, then the status "vu" when it was
    // "nouveau", then openLog. Fails as fetchLog does.
    QCoro::Task<QString> openReport(qint64 id);
    // Moves the report to `status` at the backend, then here. Fails with the
    // message to show.
    QCoro::Task<> setStatus(qint64 id, QString status);

    // The periodic refresh, while the inbox is shown.
    void setShown(bool shown);

signals:
    void changed();
    // A report's log is on this computer and should be opened in the review.
    void openLog(const QString& path, qint64 reportId);

private:
    QString listQuery(int offset, int limit) const;
    QCoro::Task<> readPage(bool first);
    void keepList() const;
    void startRefresh();

    BackendClient& m_backend;
    Options m_options;
    bool m_staff = false;
    QList<InboxReport> m_reports;
    bool m_hasMore = false;
    int m_newCount = 0;
    bool m_refreshing = false;
    std::optional<QString> m_problem;
    QDateTime m_refreshedAt;
    QString m_statusFilter;
    QHash<qint64, QPointer<TransferControl>> m_downloads;
    QHash<qint64, std::pair<qint64, qint64>> m_progress;
    class QTimer* m_timer;
};
