#include "cloud/backend_error.h"
#include "cloud/http_transfer.h"
#include "hostile_server.h"
#include "test_main.h"

#include <QPointer>
#include <QTest>
#include <memory>

using qem_backend::HostileServer;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(HostileServer::Manner)

namespace {

struct Outcome {
    bool done = false;
    std::optional<BackendFailure> failure;
    QString message;
};

// Sends one GET and records how it ended. With `destroyAfter`, the caller
// destroys the transfers the moment it learns the outcome, as a command does
// when it ends.
QCoro::Task<> sendOnce(QPointer<HttpTransfers> transfers, HttpRequest request,
                       std::shared_ptr<Outcome> outcome, bool destroyAfter) {
    try {
        co_await transfers->send(std::move(request));
    } catch (const BackendError& e) {
        outcome->failure = e.kind();
        outcome->message = e.message();
    }
    if (destroyAfter)
        delete transfers.data();
    outcome->done = true;
}

HttpRequest getOf(const HostileServer& server, HttpLimits limits) {
    HttpRequest request;
    request.url = QUrl(QString::fromStdString(server.url() + "/rest/v1/anything"));
    request.limits = limits;
    return request;
}

} // namespace

class TestHttpTransfer : public QObject {
    Q_OBJECT

private slots:
    void repliesThatNeverEndAreEndedByTheirLimits_data() {
        QTest::addColumn<HostileServer::Manner>("manner");
        QTest::addColumn<HttpLimits>("limits");
        QTest::addColumn<BackendFailure>("failure");
        // Each byte comes well within the pause limit: only the whole-request limit ends it.
        QTest::newRow("trickle") << HostileServer::Manner::trickle << HttpLimits{5s, 2s, 600ms}
                                 << BackendFailure::timeout;
        QTest::newRow("endless body") << HostileServer::Manner::endless << HttpLimits{5s, 5s, 1h, 1024 * 1024}
                                      << BackendFailure::tooLarge;
        QTest::newRow("silence") << HostileServer::Manner::silent << HttpLimits{5s, 300ms, 1h}
                                 << BackendFailure::timeout;
    }
    void repliesThatNeverEndAreEndedByTheirLimits() {
        QFETCH(HostileServer::Manner, manner);
        QFETCH(HttpLimits, limits);
        QFETCH(BackendFailure, failure);
        HostileServer server(manner, 20ms);
        QVERIFY(server.start());
        HttpTransfers transfers;
        auto outcome = std::make_shared<Outcome>();
        sendOnce(&transfers, getOf(server, limits), outcome, false);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 20000);
        QCOMPARE(outcome->failure, std::optional(failure));
        QCOMPARE(outcome->message, transferFailureText(failure));
        QCOMPARE(transfers.runningCount(), 0);
        if (manner == HostileServer::Manner::endless) {
            // Memory stays bounded: the transfer stopped near its limit, not
            // after whatever the server managed to push meanwhile.
            QVERIFY2(server.bytesSent() < 64 * 1024 * 1024, qPrintable(QString::number(server.bytesSent())));
        }
    }

    void aBodyAnnouncedLargerThanTheLimitIsRefusedAtOnce() {
        HostileServer server(HostileServer::Manner::silent);
        server.answer("/big", 200, std::string(300 * 1024, ' '));
        QVERIFY(server.start());
        HttpTransfers transfers;
        auto outcome = std::make_shared<Outcome>();
        HttpRequest request = getOf(server, HttpLimits{5s, 5s, 1h, 100 * 1024});
        request.url.setPath(QStringLiteral("/big"));
        sendOnce(&transfers, request, outcome, false);
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 20000);
        QCOMPARE(outcome->failure, std::optional(BackendFailure::tooLarge));

        // The same body within the limit comes whole.
        auto fits = std::make_shared<Outcome>();
        request.limits.maxBody = 400 * 1024;
        sendOnce(&transfers, request, fits, false);
        QTRY_VERIFY_WITH_TIMEOUT(fits->done, 20000);
        QCOMPARE(fits->failure, std::nullopt);
    }

    // The caller learns of the time-out inside the abort that the timer's
    // signal started; destroying the transfers (and with them the reply and
    // its timer) there crashed. Run under the sanitizers, a use after free
    // fails this at once.
    void aCallerMayDestroyTheTransfersWhenItsRequestFails_data() {
        QTest::addColumn<HostileServer::Manner>("manner");
        QTest::addColumn<HttpLimits>("limits");
        QTest::newRow("pause time-out") << HostileServer::Manner::silent << HttpLimits{5s, 100ms, 1h};
        QTest::newRow("whole-request time-out")
            << HostileServer::Manner::trickle << HttpLimits{5s, 2s, 300ms};
        QTest::newRow("body over its limit")
            << HostileServer::Manner::endless << HttpLimits{5s, 5s, 1h, 256 * 1024};
    }
    void aCallerMayDestroyTheTransfersWhenItsRequestFails() {
        QFETCH(HostileServer::Manner, manner);
        QFETCH(HttpLimits, limits);
        HostileServer server(manner, 20ms);
        QVERIFY(server.start());
        for (int round = 0; round < 5; ++round) {
            QPointer<HttpTransfers> transfers = new HttpTransfers;
            auto outcome = std::make_shared<Outcome>();
            sendOnce(transfers, getOf(server, limits), outcome, true);
            QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 20000);
            QVERIFY(outcome->failure);
            QVERIFY(!transfers);
            // Whatever was still queued for the dead objects runs now.
            QTest::qWait(50);
        }
    }
};

QEM_TEST_MAIN(TestHttpTransfer)
#include "test_http_transfer.moc"
