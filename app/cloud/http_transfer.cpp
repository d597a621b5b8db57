#include "http_transfer.h"

#include "cloud/backend_error.h"
#include "cloud/logging.h"
#include "core/async.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace {

constexpr auto kTimedOut = "qemTimedOut";
constexpr auto kTooLarge = "qemTooLarge";

// The failure behind a reply that ended below HTTP; nothing when the server
// answered with a status.
std::optional<BackendFailure> transferFailure(const QNetworkReply& reply) {
    using E = QNetworkReply;
    const E::NetworkError error = reply.error();
    if (reply.property(kTimedOut).toBool())
        return BackendFailure::timeout;
    if (reply.property(kTooLarge).toBool())
        return BackendFailure::tooLarge;
    switch (error) {
    case E::NoError:
        break;
    case E::TimeoutError:
    case E::ProxyTimeoutError:
        return BackendFailure::timeout;
    case E::SslHandshakeFailedError:
        return BackendFailure::tls;
    case E::OperationCanceledError:
        return BackendFailure::cancelled;
    case E::ProtocolFailure:
        // A reply that broke off or is not HTTP.
        return BackendFailure::badReply;
    default:
        // Connection, name resolution and proxy failures.
        if (error < E::ContentAccessDenied)
            return BackendFailure::socket;
        break;
    }
    // Any other code goes with a status (400 is "invalid operation", 404
    // "content not found"…): the server answered.
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return BackendFailure::badReply;
    return std::nullopt;
}

// Aborts the reply as `why` (kTimedOut, kTooLarge).
void abortAs(QNetworkReply* reply, const char* why) {
    reply->setProperty(why, true);
    reply->abort();
}

// Aborts the reply as timed out when its current phase lasts too long (the
// connection first, then the wait for the status, then each pause in the
// body) or the whole request does, and as too large once its body passes the
// limit, before it fills memory.
void watchReply(QNetworkReply* reply, const HttpLimits& limits) {
    auto* pause = new QTimer(reply);
    pause->setSingleShot(true);
    QObject::connect(pause, &QTimer::timeout, reply, [reply] { abortAs(reply, kTimedOut); });
    auto* whole = new QTimer(reply);
    whole->setSingleShot(true);
    QObject::connect(whole, &QTimer::timeout, reply, [reply] { abortAs(reply, kTimedOut); });
    const auto progressed = [pause, limit = limits.reply] {
        pause->start(limit);
    };
    QObject::connect(reply, &QNetworkReply::encrypted, pause, progressed);
    QObject::connect(reply, &QNetworkReply::requestSent, pause, progressed);
    QObject::connect(reply, &QNetworkReply::uploadProgress, pause, [progressed](qint64 sent, qint64) {
        if (sent > 0)
            progressed();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, pause, progressed);
    QObject::connect(reply, &QNetworkReply::downloadProgress, pause,
                     [reply, progressed, maxBody = limits.maxBody](qint64 received, qint64 announced) {
                         if (received > maxBody || announced > maxBody) {
                             abortAs(reply, kTooLarge);
                             return;
                         }
                         progressed();
                     });
    pause->start(limits.connect);
    whole->start(limits.wholeRequest());
}

} // namespace

HttpTransfers::HttpTransfers(QObject* parent) : QObject(parent), m_manager(new QNetworkAccessManager(this)) {}

HttpTransfers::~HttpTransfers() {
    abortAll();
}

void HttpTransfers::setExtraCaCertificates(const QList<QSslCertificate>& certificates) {
    if (certificates.isEmpty()) {
        m_ssl.reset();
        return;
    }
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setCaCertificates(QSslConfiguration::systemCaCertificates() + certificates);
    m_ssl = ssl;
}

void HttpTransfers::abortAll() {
    m_closing = true;
    // Aborting resumes the waiting callers at once; they see m_closing.
    const QList<QPointer<QNetworkReply>> running = std::exchange(m_running, {});
    for (const QPointer<QNetworkReply>& reply : running)
        if (reply)
            reply->abort();
    m_closing = false;
}

int HttpTransfers::runningCount() const {
    return int(
        std::count_if(m_running.begin(), m_running.end(), [](const auto& reply) { return !reply.isNull(); }));
}

QCoro::Task<HttpReply> HttpTransfers::send(HttpRequest request) {
    // A caller resumed by abortAll must not start what nobody would abort.
    if (m_closing)
        throw BackendError(BackendFailure::cancelled, transferFailureText(BackendFailure::cancelled));
    QNetworkRequest outgoing(request.url);
    for (const auto& [name, value] : request.headers)
        outgoing.setRawHeader(name, value);
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (m_ssl)
        outgoing.setSslConfiguration(*m_ssl);

    QNetworkReply* reply = request.method == "GET" && request.body.isEmpty()
                               ? m_manager->get(outgoing)
                               : m_manager->sendCustomRequest(outgoing, request.method, request.body);
    m_running.removeAll(nullptr);
    m_running.append(reply);
    watchReply(reply, request.limits);

    QPointer<HttpTransfers> self(this);
    co_await reply;
    // Everything the caller gets is taken now: the reply may be gone once it
    // runs.
    const bool closing = !self || self->m_closing;
    if (self)
        self->m_running.removeAll(reply);
    const std::optional<BackendFailure> failure =
        closing ? std::optional(BackendFailure::cancelled) : transferFailure(*reply);
    HttpReply answer;
    if (!failure)
        answer =
            HttpReply{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll()};
    const int networkError = int(reply->error());
    reply->deleteLater();
    // The reply may have finished inside one of its own signals or its timers'
    // (an abort on time-out); a caller that ends its work and destroys the
    // client with this object must not do so under them.
    co_await resumeFromEventLoop();

    if (failure) {
        if (*failure != BackendFailure::cancelled)
            qCDebug(lcCloud).noquote() << request.method << request.url.path() << "failed:" << networkError;
        throw BackendError(*failure, transferFailureText(*failure));
    }
    if (!self)
        throw BackendError(BackendFailure::cancelled, transferFailureText(BackendFailure::cancelled));
    qCDebug(lcCloud).noquote() << request.method << request.url.path() << answer.status;
    co_return answer;
}
