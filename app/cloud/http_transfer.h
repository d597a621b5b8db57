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

    // Ends every request under way; their callers fail with "cancelled".
    void abortAll();

    int runningCount() const;

private:
    QNetworkAccessManager* m_manager;
    std::optional<QSslConfiguration> m_ssl;
    QList<QPointer<QNetworkReply>> m_running;
    bool m_closing = false;
};
