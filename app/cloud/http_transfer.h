#pragma once

#include "cloud/backend_timings.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QUrl>
#include <optional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    HttpLimits limits;
};

// Whatever status the server gave, with the whole body.
struct HttpReply {
    int status = 0;
    QByteArray body;
};

// What a download into a file may take, besides the request's own limits: at
// most `maxBytes` of body and `whole` from start to end, so a server that
// trickles a byte at a time fails as surely as one that stops.
struct ReceiveLimits {
    qint64 maxBytes = 0;
    std::chrono::milliseconds whole{0};
};

// A download's progress, and the way to cancel it: cancel() ends it (from any
// slot; the abort itself runs from the event loop) and its caller fails with
// BackendFailure::cancelled.
class TransferControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    void cancel();
    bool isCancelled() const { return m_cancelled; }

signals:
    // `total` is -1 while the server has not said.
    void progressed(qint64 received, qint64 total);
    void cancelRequested();

private:
    bool m_cancelled = false;
};

// Runs HTTP requests on the UI thread's event loop. Redirections are not
// followed (a 3xx is a reply like any other), so a bearer token only ever goes
// to the address it was meant for.
class HttpTransfers : public QObject {
    Q_OBJECT
public:
    explicit HttpTransfers(QObject* parent = nullptr);
    // Aborts what still runs: its callers fail with "cancelled".
    ~HttpTransfers() override;

    // Certificate authorities trusted besides the system's.
    void setExtraCaCertificates(const QList<QSslCertificate>& certificates);

    // The reply, or a BackendError of kind socket, tls, timeout, badReply or
    // cancelled, decided from the network layer's error codes.
    QCoro::Task<HttpReply> send(HttpRequest request);

    // The same, with a 2xx body written to `sink` as it arrives instead of
    // kept in memory (the reply's body then stays empty; another status keeps
    // its body, up to 64 KiB). Fails with timeout past `receive.whole`, with
    // badReply ("too large") past `receive.maxBytes`, with cancelled when
    // `control` asks, and with what send fails with otherwise; `sink` may
    // then hold part of the body: the caller throws it away.
    QCoro::Task<HttpReply> receive(HttpRequest request, QIODevice* sink, ReceiveLimits receive,
                                   TransferControl* control = nullptr);

    // Ends every request under way; their callers fail with "cancelled".
    void abortAll();

    int runningCount() const;

private:
    // Whether the reply's body is held to the request's limits (a JSON reply)
    // or bounded by the caller (a download streamed to a file).
    enum class BodyLimit { fromRequest, byCaller };
    QNetworkReply* start(const HttpRequest& request, BodyLimit limit);

    QNetworkAccessManager* m_manager;
    std::optional<QSslConfiguration> m_ssl;
    QList<QPointer<QNetworkReply>> m_running;
    bool m_closing = false;
};
