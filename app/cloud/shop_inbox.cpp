#include "shop_inbox.h"

#include "cloud/backend_client.h"
#include "cloud/backend_error.h"
#include "cloud/http_transfer.h"
#include "cloud/logging.h"
#include "core/data_folder.h"
#include "core/platform.h"
#include "core/texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <cmath>

namespace {

constexpr auto kReceivedFolder = "Reçus";
constexpr auto kKeptList = "reception.json";
constexpr auto kBucket = "logs";

QString textOf(const ordered_json& row, const char* key) {
    const auto found = row.find(key);
    return found != row.end() && found->is_string() ? qstr(*found) : QString();
}

std::optional<double> numberOf(const ordered_json& object, const char* key) {
    if (!object.is_object())
        return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return std::nullopt;
    return found->get<double>();
}

// The stored codes of a code snapshot, or nothing when the read failed.
std::optional<int> storedCodes(const ordered_json& summary, const char* key) {
    const auto snapshot = summary.find(key);
    if (snapshot == summary.end() || !snapshot->is_object())
        return std::nullopt;
    const auto stored = snapshot->find("stored");
    return stored != snapshot->end() && stored->is_array() ? std::optional(int(stored->size()))
                                                           : std::nullopt;
}

BackendError inboxFailure(const QString& message) {
    return BackendError(BackendFailure::invalidRequest, message);
}

bool isStatus(const QString& status) {
    return status == u"nouveau" || status == u"vu" || status == u"répondu";
}

} // namespace

std::optional<InboxReport> InboxReport::fromRow(const ordered_json& row) {
    if (!row.is_object())
        return std::nullopt;
    const auto id = row.find("id");
    if (id == row.end() || !id->is_number_integer())
        return std::nullopt;
    InboxReport report;
    report.id = id->get<qint64>();
    report.createdAt = QDateTime::fromString(textOf(row, "created_at"), Qt::ISODateWithMs);
    report.customerName = textOf(row, "customer_name");
    report.customerEmail = textOf(row, "customer_email");
    report.vin = textOf(row, "vin");
    report.vehicleTitle = textOf(row, "vehicle_title");
    report.message = textOf(row, "message");
    report.logPath = textOf(row, "log_path");
    if (const auto size = row.find("log_size"); size != row.end() && size->is_number_integer())
        report.logSize = std::max<qint64>(0, size->get<qint64>());
    if (const auto summary = row.find("summary"); summary != row.end() && summary->is_object())
        report.summary = *summary;
    else
        report.summary = ordered_json::object();
    report.status = textOf(row, "status");
    return report;
}

ordered_json InboxReport::toRow() const {
    const auto textOrNull = [](const QString& text) {
        return text.isNull() ? ordered_json(nullptr) : ordered_json(utf8(text));
    };
    return {{"id", id},
            {"created_at", utf8(createdAt.toString(Qt::ISODateWithMs))},
            {"customer_name", textOrNull(customerName)},
            {"customer_email", textOrNull(customerEmail)},
            {"vin", textOrNull(vin)},
            {"vehicle_title", textOrNull(vehicleTitle)},
            {"message", textOrNull(message)},
            {"log_path", textOrNull(logPath)},
            {"log_size", logSize},
            {"summary", summary},
            {"status", utf8(status)}};
}

InboxDigest inboxDigest(const ordered_json& summary) {
    InboxDigest digest;
    if (!summary.is_object())
        return digest;
    digest.durationS = numberOf(summary, "durationS");
    digest.codesAtStart = storedCodes(summary, "dtcStart");
    digest.codesAtEnd = storedCodes(summary, "dtcEnd");
    if (const auto stats = summary.find("stats"); stats != summary.end() && stats->is_object()) {
        if (const auto eth = stats->find("eth"); eth != stats->end()) {
            digest.ethanolMin = numberOf(*eth, "min");
            digest.ethanolMax = numberOf(*eth, "max");
        }
    }
    if (const auto misfires = summary.find("misfireEnd");
        misfires != summary.end() && misfires->is_object()) {
        int total = 0;
        for (const auto& [cylinder, counts] : misfires->items())
            total += int(numberOf(counts, "current").value_or(0));
        digest.misfires = total;
    }
    return digest;
}

QString inboxDigestText(const InboxDigest& digest) {
    QStringList parts;
    if (digest.durationS) {
        const int minutes = int(std::lround(*digest.durationS / 60.0));
        parts << (minutes >= 1 ? ::tr(QStringLiteral("%1 min"), QStringLiteral("%1 min")).arg(minutes)
                               : ::tr(QStringLiteral("%1 s"), QStringLiteral("%1 s"))
                                     .arg(int(std::lround(*digest.durationS))));
    }
    const auto count = [](const std::optional<int>& value) {
        return value ? QString::number(*value) : QStringLiteral("?");
    };
    if (digest.codesAtStart || digest.codesAtEnd)
        parts << ::tr(QStringLiteral("codes %1 → %2"), QStringLiteral("codes %1 → %2"))
                     .arg(count(digest.codesAtStart), count(digest.codesAtEnd));
    if (digest.ethanolMin && digest.ethanolMax)
        parts << QStringLiteral("E %1–%2 %")
                     .arg(formatDecimal(*digest.ethanolMin, 0), formatDecimal(*digest.ethanolMax, 0));
    if (digest.misfires)
        parts << ::tr(QStringLiteral("ratés %1"), QStringLiteral("misfires %1")).arg(*digest.misfires);
    return parts.join(QStringLiteral(" · "));
}

QString inboxStatusText(const QString& status) {
    if (status == u"vu")
        return ::tr(QStringLiteral("vu"), QStringLiteral("seen"));
    if (status == u"répondu")
        return ::tr(QStringLiteral("répondu"), QStringLiteral("answered"));
    return ::tr(QStringLiteral("nouveau"), QStringLiteral("new"));
}

ShopInbox::ShopInbox(BackendClient& backend, Options options, QObject* parent)
    : QObject(parent), m_backend(backend), m_options(options), m_timer(new QTimer(this)) {
    m_timer->setInterval(m_options.timings.refreshPeriod);
    connect(m_timer, &QTimer::timeout, this, &ShopInbox::startRefresh);
}

ShopInbox::~ShopInbox() {
    // Downloads under way end with the inbox; their temporary files go with them.
    for (const QPointer<TransferControl>& control : std::as_const(m_downloads))
        if (control)
            control->cancel();
}

void ShopInbox::setStaff(bool staff) {
    if (m_staff == staff)
        return;
    m_staff = staff;
    if (!staff) {
        m_reports.clear();
        m_hasMore = false;
        m_newCount = 0;
        m_problem.reset();
        m_timer->stop();
    }
    emit changed();
}

std::optional<InboxReport> ShopInbox::report(qint64 id) const {
    for (const InboxReport& report : m_reports)
        if (report.id == id)
            return report;
    return std::nullopt;
}

void ShopInbox::setStatusFilter(const QString& status) {
    m_statusFilter = isStatus(status) ? status : QString();
}

QString ShopInbox::listQuery(int offset, int limit) const {
    QString query = QStringLiteral("diag_reports?select=*&order=created_at.desc,id.desc&limit=%1&offset=%2")
                        .arg(limit)
                        .arg(offset);
    if (!m_statusFilter.isEmpty())
        query += QStringLiteral("&status=eq.") + QString::fromLatin1(QUrl::toPercentEncoding(m_statusFilter));
    return query;
}

void ShopInbox::loadKept() {
    if (!m_staff)
        return;
    QFile file;
    try {
        file.setFileName(dataFolder(QString::fromUtf8(kReceivedFolder)) + u'/' + QLatin1String(kKeptList));
    } catch (const FolderError&) {
        return;
    }
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.read(16 * 1024 * 1024);
    const ordered_json kept =
        ordered_json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (!kept.is_object())
        return;
    QList<InboxReport> reports;
    if (const auto rows = kept.find("reports"); rows != kept.end() && rows->is_array())
        for (const ordered_json& row : *rows)
            if (std::optional<InboxReport> report = InboxReport::fromRow(row))
                reports << *report;
    m_reports = reports;
    m_refreshedAt = QDateTime::fromString(textOf(kept, "refreshedAt"), Qt::ISODateWithMs);
    m_newCount = int(std::count_if(m_reports.begin(), m_reports.end(),
                                   [](const InboxReport& report) { return report.status == u"nouveau"; }));
    emit changed();
}

void ShopInbox::keepList() const {
    if (!m_statusFilter.isEmpty())
        return;
    ordered_json rows = ordered_json::array();
    for (const InboxReport& report : m_reports)
        rows.push_back(report.toRow());
    try {
        QSaveFile file(dataFolder(QString::fromUtf8(kReceivedFolder)) + u'/' + QLatin1String(kKeptList));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(
                jsonBytes(ordered_json{{"refreshedAt", utf8(m_refreshedAt.toString(Qt::ISODateWithMs))},
                                       {"reports", std::move(rows)}}));
            file.commit();
        }
    } catch (const FolderError&) {
        // Only the offline copy is missing; the list itself is fine.
    }
}

void ShopInbox::startRefresh() {
    QCoro::connect(refresh(), this, [] {});
}

QCoro::Task<> ShopInbox::refresh() {
    if (m_refreshing || !m_staff)
        co_return;
    co_await readPage(true);
}

QCoro::Task<> ShopInbox::loadMore() {
    if (m_refreshing || !m_staff || !m_hasMore)
        co_return;
    co_await readPage(false);
}

QCoro::Task<> ShopInbox::readPage(bool first) {
    QPointer<ShopInbox> self(this);
    m_refreshing = true;
    emit changed();
    const int offset = first ? 0 : int(m_reports.size());
    std::optional<QString> problem;
    ordered_json rows;
    ordered_json fresh;
    try {
        rows =
            co_await m_backend.fetchRows(listQuery(offset, m_options.pageSize + 1), m_options.timings.list);
        if (!self)
            co_return;
        if (first)
            fresh = co_await m_backend.fetchRows(QStringLiteral("diag_reports?select=id&status=eq.nouveau"),
                                                 m_options.timings.list);
    } catch (const AppError& e) {
        problem = e.message();
    }
    if (!self)
        co_return;
    m_refreshing = false;
    if (problem || !rows.is_array()) {
        m_problem = ::tr(QStringLiteral("La liste n'a pas pu être actualisée : %1"),
                         QStringLiteral("The list could not be refreshed: %1"))
                        .arg(problem.value_or(transferFailureText(BackendFailure::badReply)));
        qCInfo(lcCloud).noquote() << "inbox not refreshed";
        emit changed();
        co_return;
    }
    QList<InboxReport> page;
    for (const ordered_json& row : rows)
        if (std::optional<InboxReport> report = InboxReport::fromRow(row))
            page << *report;
    m_hasMore = page.size() > m_options.pageSize;
    if (m_hasMore)
        page.resize(m_options.pageSize);
    if (first) {
        m_reports = page;
        if (fresh.is_array())
            m_newCount = int(fresh.size());
    } else {
        // A report that arrived meanwhile shifts the pages: one already shown stays once.
        for (const InboxReport& report : std::as_const(page))
            if (!this->report(report.id))
                m_reports << report;
    }
    m_problem.reset();
    m_refreshedAt = QDateTime::currentDateTime();
    keepList();
    emit changed();
}

QString ShopInbox::keptLogPath(const InboxReport& report) const {
    // The object's own file name, reduced to characters every file system takes.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    QString name = report.logPath.section(u'/', -1);
    name.replace(unsafe, QStringLiteral("_"));
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    if (name.isEmpty())
        name = QStringLiteral("log");
    if (!name.endsWith(QStringLiteral(".qemlog")))
        name += QStringLiteral(".qemlog");
    return dataFolder(QString::fromUtf8(kReceivedFolder)) + u'/' + QString::number(report.id) + u'_' + name;
}

bool ShopInbox::isDownloaded(qint64 id) const {
    const std::optional<InboxReport> found = report(id);
    if (!found)
        return false;
    try {
        return QFileInfo::exists(keptLogPath(*found));
    } catch (const FolderError&) {
        return false;
    }
}

std::pair<qint64, qint64> ShopInbox::downloadProgress(qint64 id) const {
    return m_progress.value(id, {0, -1});
}

void ShopInbox::cancelDownload(qint64 id) {
    if (const QPointer<TransferControl> control = m_downloads.value(id))
        control->cancel();
}

QCoro::Task<QString> ShopInbox::fetchLog(qint64 id) {
    const std::optional<InboxReport> found = report(id);
    if (!found)
        throw inboxFailure(::tr(QStringLiteral("Rapport inconnu."), QStringLiteral("Unknown report.")));
    const QString target = keptLogPath(*found);
    if (QFileInfo::exists(target))
        co_return target;
    if (!m_staff)
        throw BackendError(BackendFailure::notUsable, ::tr(QStringLiteral("Réservé à l'équipe QEM."),
                                                           QStringLiteral("QEM staff only.")));
    if (m_downloads.contains(id))
        throw inboxFailure(::tr(QStringLiteral("Ce log est déjà en cours de téléchargement."),
                                QStringLiteral("This log is already being downloaded.")));
    if (found->logPath.isEmpty())
        throw inboxFailure(
            ::tr(QStringLiteral("Ce rapport n'a pas de log."), QStringLiteral("This report has no log.")));

    // Written beside its final place, so that the last step is a rename;
    // removed by its destructor on any failure.
    QTemporaryFile partial(QFileInfo(target).absolutePath() + QStringLiteral("/.download-XXXXXX.part"));
    if (!partial.open())
        throw inboxFailure(
            ::tr(QStringLiteral("Impossible d'écrire dans %1."), QStringLiteral("Cannot write in %1."))
                .arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath())));
    QPointer<ShopInbox> self(this);
    auto* control = new TransferControl(this);
    m_downloads.insert(id, control);
    m_progress.insert(id, {0, found->logSize > 0 ? found->logSize : -1});
    connect(control, &TransferControl::progressed, this, [this, id](qint64 received, qint64 total) {
        m_progress.insert(id, {received, total});
        emit changed();
    });
    emit changed();
    struct EndOfDownload {
        QPointer<ShopInbox> inbox;
        qint64 id;
        TransferControl* control;
        ~EndOfDownload() {
            if (!inbox)
                return;
            inbox->m_downloads.remove(id);
            inbox->m_progress.remove(id);
            control->deleteLater();
            emit inbox->changed();
        }
    } end{self, id, control};

    const ReceiveLimits receive{m_options.maxLogBytes, m_options.timings.downloadWhole};
    co_await m_backend.downloadObject(QString::fromLatin1(kBucket), found->logPath, &partial,
                                      m_options.timings.download, receive, control);
    if (!self)
        throw BackendError(BackendFailure::cancelled, transferFailureText(BackendFailure::cancelled));
    if (!partial.flush())
        throw inboxFailure(::tr(QStringLiteral("Écriture du fichier impossible (disque plein ?)."),
                                QStringLiteral("Cannot write the file (disk full?).")));
    if (found->logSize > 0 && partial.size() != found->logSize)
        throw BackendError(BackendFailure::badReply,
                           ::tr(QStringLiteral("Log incomplet : %1 octets reçus sur %2."),
                                QStringLiteral("Incomplete log: %1 bytes received of %2."))
                               .arg(partial.size())
                               .arg(found->logSize));
    partial.close();
    switch (platform::moveWithoutReplacing(partial.fileName(), target)) {
    case platform::FileMove::moved:
        partial.setAutoRemove(false);
        break;
    case platform::FileMove::targetExists:
        // Another window downloaded it meanwhile: that copy is kept, this one goes.
        break;
    case platform::FileMove::failed:
        throw inboxFailure(
            ::tr(QStringLiteral("Impossible d'écrire dans %1."), QStringLiteral("Cannot write in %1."))
                .arg(QDir::toNativeSeparators(target)));
    }
    co_return target;
}

QCoro::Task<QString> ShopInbox::openReport(qint64 id) {
    QPointer<ShopInbox> self(this);
    const QString path = co_await fetchLog(id);
    if (!self)
        co_return path;
    emit openLog(path, id);
    const std::optional<InboxReport> found = report(id);
    if (found && found->status == u"nouveau") {
        try {
            co_await setStatus(id, QStringLiteral("vu"));
        } catch (const AppError& e) {
            // The log is open; the status follows at the next opening.
            qCInfo(lcCloud).noquote() << "inbox status not changed:" << e.message();
        }
    }
    co_return path;
}

QCoro::Task<> ShopInbox::setStatus(qint64 id, QString status) {
    if (!isStatus(status))
        throw inboxFailure(transferFailureText(BackendFailure::invalidRequest));
    if (!m_staff)
        throw BackendError(BackendFailure::notUsable, ::tr(QStringLiteral("Réservé à l'équipe QEM."),
                                                           QStringLiteral("QEM staff only.")));
    QPointer<ShopInbox> self(this);
    const ordered_json body{{"id", id}, {"status", utf8(status)}};
    co_await m_backend.callRpcStrict(QStringLiteral("set_diag_report_status"), body);
    if (!self)
        co_return;
    for (InboxReport& report : m_reports) {
        if (report.id != id)
            continue;
        if (report.status == u"nouveau" && status != u"nouveau")
            m_newCount = std::max(0, m_newCount - 1);
        else if (report.status != u"nouveau" && status == u"nouveau")
            ++m_newCount;
        report.status = status;
    }
    keepList();
    emit changed();
}

void ShopInbox::setShown(bool shown) {
    if (shown && m_staff) {
        if (!m_timer->isActive()) {
            m_timer->start();
            // Coming into view is a refresh of its own.
            startRefresh();
        }
    } else {
        m_timer->stop();
    }
}
