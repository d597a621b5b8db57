/*
 * Runs real HTTPS backends inside the test and checks how BackendClient behaves when their
 * certificates are accepted or refused. Three backends, alike but for their certificate, are
 * started once and shared by the tests, so what they recorded outlives a single test. Before each
 * test or data row the data folder, language and environment are reset; afterwards the secrets of
 * all three backends are searched for in what was left behind. The last test uses a bare TCP
 * listener instead, to see that a handshake without an answer ends in time.
 */
#include "await.h"
#include "backend_fixture.h"
#include "cloud/backend_client.h"
#include "core/error_journal.h"
#include "core/texts.h"
#include "secret_scan.h"
#include "test_files.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTemporaryDir>

using qem_backend::LocalBackend;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(BackendFailure)

namespace {

const QString kInstallId = QStringLiteral("7d3e1f2a-4b5c-4d6e-8f90-a1b2c3d4e5f6");
using qem_test::kAlice;

} // namespace

// The backend over HTTPS with certificates made for the test: trusted through
// the configuration's authority file, refused otherwise, never trusted blindly.
class TestBackendTls : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    // The files lie in m_folder. Members are destroyed in reverse order, so the backends below are
    // gone before the folder is removed.
    qem_backend::TestCertificates m_certificates;
    std::unique_ptr<LocalBackend> m_trusted;
    std::unique_ptr<LocalBackend> m_untrusted;
    std::unique_ptr<LocalBackend> m_wrongHost;

    // Returns a running backend that knows one user, whose password the sign-in request below has
    // to repeat. QVERIFY cannot be used in a function returning a value, so a failed start ends
    // the program through qFatal.
    std::unique_ptr<LocalBackend> httpsBackend(const qem_backend::TlsFiles& files) {
        LocalBackend::Options options;
        options.tls = files;
        auto backend = std::make_unique<LocalBackend>(options);
        backend->addUser({{}, kAlice, "Alice-passw0rd!", "Alice", "", false, true});
        if (!backend->start())
            qFatal("HTTPS backend did not start");
        return backend;
    }

    // Any name but "untrusted" gives the wrong-host backend; the caller has to handle "trusted"
    // itself.
    LocalBackend& backendNamed(const QString& name) {
        return name == u"untrusted" ? *m_untrusted : *m_wrongHost;
    }

private slots:
    // Log capture starts first, so it covers the start of the backends too, and the certificates
    // have to exist before a backend can be given them.
    void initTestCase() {
        qem_test::LogCapture::start();
        QVERIFY(m_folder.isValid());
        m_certificates = qem_backend::makeTestCertificates(m_folder.path().toStdString());
        m_trusted = httpsBackend(m_certificates.server);
        m_untrusted = httpsBackend(m_certificates.untrusted);
        m_wrongHost = httpsBackend(m_certificates.wrongHost);
    }

    void init() {
        finishErrorJournal();
        qem_test::clearDataFolder();
        // The expected messages below are compared word for word in French.
        applyLanguage(QStringLiteral("fr"));
        // A path set by an earlier test would otherwise still be in the environment for the next
        // one.
        qunsetenv(kCloudJsonVariable);
    }

    // Also runs after a failed test. Secrets are gathered from every backend, whichever one the
    // test talked to.
    void cleanup() {
        std::vector<std::string> secrets;
        for (const auto* backend : {m_trusted.get(), m_untrusted.get(), m_wrongHost.get()})
            for (const std::string& secret : backend->secrets())
                secrets.push_back(secret);
        const QStringList leaks = qem_test::secretLeaks(qEnvironmentVariable("HOME"), secrets);
        // Cleared before the check, because a failing QVERIFY2 leaves the function at once and the
        // captured log would carry over to the next test.
        qem_test::LogCapture::clear();
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(u' ')));
    }

    void authorityNamedInCloudJsonIsTrusted() {
        // cloud.json beside the authority file, which it names relatively.
        const QString path = m_folder.filePath(QStringLiteral("cloud.json"));
        qem_test::writeFile(path, QByteArray::fromStdString(qem_backend::json{
                                      {"url", m_trusted->url()},
                                      {"anonKey", m_trusted->anonKey()},
                                      {"caFile",
                                       "authority.crt"}}.dump()));
        // Has to be set before configure is called below with the install id alone, since that
        // call is given no address, key or authority.
        qputenv(kCloudJsonVariable, QFile::encodeName(path));
        // Declared before the client, which is handed a pointer to it, so that it is destroyed
        // after the client.
        qem_test::TestAccount account;
        account.signIn(*m_trusted, kAlice);
        BackendClient client(qem_test::shortBackendOptions());
        client.configure(kInstallId);
        client.setAccountTokens(&account);
        QVERIFY(client.isUsable());
        QVERIFY(qem_test::await(client.checkHealth()));
        QVERIFY(qem_test::await(client.authRequest(QStringLiteral("token?grant_type=password"),
                                                   {{"email", kAlice}, {"password", "Alice-passw0rd!"}}))
                    .contains("access_token"));
        qem_test::await(client.callRpc(QStringLiteral("report_dtc"), {{"vin", "VF1"}}));
        // The backend is shared, so this count of one also relies on no other test here delivering
        // a call to it.
        QCOMPARE(m_trusted->rpcCalls().size(), std::size_t(1));
        // A delivered call leaves nothing in the folder where the next test finds an undelivered
        // one.
        QVERIFY(!QFileInfo::exists(qem_test::dataFilePath(QStringLiteral("Envois"))));
    }

    // Each row has one reason for refusal. In the first the certificate is good but the client is
    // not told its authority; in the others the authority is given, so only the certificate itself
    // can be at fault.
    void refusedCertificateIsATlsFailure_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("trustTheAuthority");
        QTest::newRow("authority not given") << "trusted" << false;
        QTest::newRow("signed by an unknown authority") << "untrusted" << true;
        QTest::newRow("certificate for another host") << "wrong-host" << true;
    }
    void refusedCertificateIsATlsFailure() {
        QFETCH(QString, server);
        QFETCH(bool, trustTheAuthority);
        LocalBackend& backend = server == u"trusted" ? *m_trusted : backendNamed(server);
        // Makes the final check cover this row alone. The sign-in below comes after it, so it must
        // not leave a request on the backend either.
        backend.clearRequests();
        const auto authorities =
            trustTheAuthority ? qem_test::certificatesIn(m_certificates.caFile) : QList<QSslCertificate>();
        qem_test::TestAccount account;
        account.signIn(backend, kAlice);
        BackendClient client(qem_test::shortBackendOptions());
        client.configure(qem_test::cloudConfigOf(backend, authorities), kInstallId);
        client.setAccountTokens(&account);

        // The health check reports a refused certificate as false, whereas the two requests after
        // it throw.
        QVERIFY(!qem_test::await(client.checkHealth()));
        try {
            qem_test::await(client.authRequest(QStringLiteral("recover"), {{"email", kAlice}}));
            QFAIL("no failure");
        } catch (const AuthError&) {
            QFAIL("a refused certificate is not a lost network");
        } catch (const BackendError& e) {
            QCOMPARE(e.kind(), BackendFailure::tls);
            QCOMPARE(e.message(),
                     QStringLiteral(
                         "Connexion sécurisée au serveur impossible (certificat ou chiffrement refusé)."));
        }
        // A public fetch fails with another exception type and a shorter message, but with the
        // same kind.
        try {
            qem_test::await(
                client.fetchPublicJson(QString::fromStdString(backend.url()) + QStringLiteral("/public/x")));
            QFAIL("no failure");
        } catch (const NetworkError& e) {
            QCOMPARE(e.kind(), BackendFailure::tls);
            QCOMPARE(e.message(), QStringLiteral("connexion sécurisée impossible"));
        }
        // A call that could not be delivered over TLS is kept for later.
        QVERIFY(!qem_test::await(client.callRpc(QStringLiteral("report_dtc"), {{"vin", "VF1"}})));
        // The folder was emptied before this row, so the one file belongs to the procedure call;
        // the failed health check, sign-in request and fetch leave none.
        QCOMPARE(QDir(qem_test::dataFilePath(QStringLiteral("Envois"))).entryList(QDir::Files).size(), 1);
        // Nothing reached the routes: every request ended at the handshake.
        QVERIFY(backend.requests().empty());
    }

    void silentServerBoundsOpeningTheConnection() {
        // Accepts TCP connections, never answers the TLS handshake.
        QTcpServer silent;
        // No port is given, so the system picks a free one, which is read back for the address
        // below.
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        BackendClient::Options options = qem_test::shortBackendOptions();
        // The second limit is 60 seconds, so an end within the 10 seconds checked below can only
        // come from the first one, 400 milliseconds.
        options.timings.health = HttpLimits{400ms, 60s};
        options.timings.auth = HttpLimits{400ms, 60s};
        BackendClient client(options);
        client.configure(CloudConfig{QStringLiteral("https://127.0.0.1:%1").arg(silent.serverPort()),
                                     QStringLiteral("key"),
                                     {}},
                         kInstallId);
        QElapsedTimer elapsed;
        elapsed.start();
        QVERIFY(!qem_test::await(client.checkHealth()));
        QVERIFY(elapsed.elapsed() < 10000);
        try {
            qem_test::await(client.authRequest(QStringLiteral("recover"), {{"email", kAlice}}));
            QFAIL("no failure");
        } catch (const BackendError& e) {
            // The handshake was never answered, so no certificate was refused and the kind has to
            // be a timeout rather than tls.
            QCOMPARE(e.kind(), BackendFailure::timeout);
        }
    }
};

QEM_TEST_MAIN(TestBackendTls)
#include "test_backend_tls.moc"
