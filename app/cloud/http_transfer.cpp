#include "http_transfer.h"

#include "cloud/backend_error.h"
#include "cloud/logging.h"
#include "core/async.h"
#include "core/texts.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <memory>

namespace {

constexpr auto kTimedOut = "qemTimedOut";
constexpr auto kTooLarge = "qemTooLarge";
constexpr auto kUserCancelled = "qemUserCancelled";
constexpr qint64 kErrorBodyLimit = 64 * 1024;

// The failure behind a reply that ended below HTTP; nothing when the server
// answered with a status.
std::optional<BackendFailure> transferFailure(const QNetworkReply& reply) {
    using E = QNetworkReply;
    const E::NetworkError error = reply.error();
    if (reply.property(kTimedOut).toBool())
        return BackendFailure::timeout;
    if (reply.property(kTooLarge).toBool())
        return BackendFailure::tooLarge;
    if (reply.property(kUserCancelled).toBool())
        return BackendFailure::cancelled;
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
// limit, before it fills memory. A download to a file bounds its size and its
// whole time itself (`bounded` false): only the pauses are watched here.
void watchReply(QNetworkReply* reply, const HttpLimits& limits, bool bounded) {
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
    QObject::connect(
        reply, &QNetworkReply::downloadProgress, pause,
        [reply, progressed, bounded, maxBody = limits.maxBody](qint64 received, qint64 announced) {
            if (bounded && (received > maxBody || announced > maxBody)) {
                abortAs(reply, kTooLarge);
                return;
            }
            progressed();
        });
    pause->start(limits.connect);
    if (bounded)
        whole->start(limits.wholeRequest());
}

} // namespace

void TransferControl::cancel() {
    if (m_cancelled)
        return;
    m_cancelled = true;
    emit cancelRequested();
}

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
    QNetworkReply* reply = start(request, BodyLimit::fromRequest);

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

QNetworkReply* HttpTransfers::start(const HttpRequest& request, BodyLimit limit) {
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
    watchReply(reply, request.limits, limit == BodyLimit::fromRequest);
    return reply;
}

QCoro::Task<HttpReply> HttpTransfers::receive(HttpRequest request, QIODevice* sink, ReceiveLimits limits,
                                              TransferControl* control) {
    if (m_closing || (control && control->isCancelled()))
        throw BackendError(BackendFailure::cancelled, transferFailureText(BackendFailure::cancelled));
    QNetworkReply* reply = start(request, BodyLimit::byCaller);

    // The whole download is bounded too: the stall timer restarts on every byte.
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply] {
        reply->setProperty(kTimedOut, true);
        reply->abort();
    });
    deadline->start(limits.whole);
    if (control) {
        // Queued: aborting resumes the caller, which must not run inside the canceller's slot.
        QObject::connect(
            control, &TransferControl::cancelRequested, reply,
            [reply] {
                reply->setProperty(kUserCancelled, true);
                reply->abort();
            },
            Qt::QueuedConnection);
    }
    auto errorBody = std::make_shared<QByteArray>();
    auto received = std::make_shared<qint64>(0);
    const QPointer<QIODevice> target(sink);
    const QPointer<TransferControl> watcher(control);
    const auto take = [=] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray bytes = reply->readAll();
        if (status < 200 || status > 299) {
            errorBody->append(bytes.left(kErrorBodyLimit - errorBody->size()));
            return;
        }
        *received += bytes.size();
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        if (*received > limits.maxBytes || announced > limits.maxBytes) {
            reply->setProperty(kTooLarge, true);
            reply->abort();
            return;
        }
        if (!target || target->write(bytes) != bytes.size()) {
            // A full disk ends the download as the caller's own failure.
            reply->setProperty(kUserCancelled, true);
            reply->setProperty("qemSinkFailed", true);
            reply->abort();
            return;
        }
        if (watcher)
            emit watcher->progressed(*received, announced > 0 ? announced : -1);
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);

    QPointer<HttpTransfers> self(this);
    co_await reply;
    // Resumed inside the reply's own finished signal (an abort on cancel emits
    // it at once): a caller that ends on the result may delete the network
    // manager, the reply with it, while Qt still works on that reply. The rest
    // runs from the event loop instead.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self)
        throw BackendError(BackendFailure::cancelled, transferFailureText(BackendFailure::cancelled));
    reply->deleteLater();
    if (self->m_closing)
        throw BackendError(BackendFailure::cancelled, transferFailureText(BackendFailure::cancelled));
    m_running.removeAll(reply);
    if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() > 0)
        take();

    if (reply->property("qemSinkFailed").toBool())
        throw BackendError(BackendFailure::invalidRequest,
                           ::tr(QStringLiteral("Écriture du fichier impossible (disque plein ?)."),
                                QStringLiteral("Cannot write the file (disk full?).")));
    if (reply->property(kTooLarge).toBool())
        throw BackendError(BackendFailure::badReply,
                           ::tr(QStringLiteral("Fichier trop gros : plus de %1 Mo."),
                                QStringLiteral("File too large: more than %1 MB."))
                               .arg(limits.maxBytes / (1024 * 1024)));
    const std::optional<BackendFailure> failure = transferFailure(*reply);
    if (failure) {
        qCDebug(lcCloud).noquote() << request.method << request.url.path()
                                   << "failed:" << int(reply->error());
        throw BackendError(*failure, transferFailureText(*failure));
    }
    HttpReply answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), *errorBody};
    qCDebug(lcCloud).noquote() << request.method << request.url.path() << answer.status;
    co_return answer;
}
