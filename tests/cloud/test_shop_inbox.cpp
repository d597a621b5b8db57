// The shop's inbox against the local backend running the shop's SQL: who sees
// what, paging, downloads that go wrong, the offline copy and the statuses.

#include "await.h"
#include "backend_fixture.h"
#include "cloud/http_transfer.h"
#include "cloud/shop_inbox.h"
#include "core/texts.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryFile>

using qem_backend::Fault;
using qem_backend::LocalBackend;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(BackendFailure)

namespace {

const QString kInstallId = QStringLiteral("0f8e2a4c-1b3d-4e5f-9a7b-2c4d6e8f0a1b");
const std::string kDana = "dana@qem.test";

// Short limits: a stalled download fails within a second, not minutes.
ShopInbox::Options shortInbox(int pageSize = 25) {
    ShopInbox::Options options;
    options.pageSize = pageSize;
    options.timings.list = {1500ms, 1500ms};
    options.timings.download = {1500ms, 400ms};
    options.timings.downloadWhole = 5s;
    return options;
}

struct Caught {
    bool failed = false;
    BackendFailure kind = BackendFailure::http;
    QString message;
};

template <typename T> Caught caught(QCoro::Task<T> task) {
    try {
        qem_test::await(std::move(task));
    } catch (const BackendError& e) {
        return {true, e.kind(), e.message()};
    }
    return {};
}

// What the received folder holds, the offline list aside.
QStringList receivedFiles() {
    QDir folder(qem_test::dataFolderPath() + QStringLiteral("/Reçus"));
    QStringList files = folder.entryList(QDir::Files | QDir::Hidden | QDir::System);
    files.removeAll(QStringLiteral("reception.json"));
    return files;
}

} // namespace

class TestShopInbox : public QObject {
    Q_OBJECT

    LocalBackend m_backend;
    std::string m_staffId;
    std::string m_aliceId;
    std::string m_bobId;
    std::unique_ptr<BackendClient> m_client;
    qem_test::TestAccount m_account;

    qint64 addReport(const std::string& user, const std::string& name, const std::string& bytes,
                     const std::string& status = "nouveau", const std::string& vin = "VF1AAAAA000000000") {
        return qem_test::addInboxReport(m_backend, user, name, bytes, status, vin);
    }
    std::string statusAtBackend(qint64 id) { return qem_test::inboxStatusAt(m_backend, id); }
    std::unique_ptr<ShopInbox> staffInbox(ShopInbox::Options options = shortInbox()) {
        m_account.signIn(m_backend, kDana);
        auto inbox = std::make_unique<ShopInbox>(*m_client, options);
        inbox->setStaff(true);
        return inbox;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_backend.start());
        m_staffId = m_backend.addUser({{}, kDana, "Dana-passw0rd", "Dana", "", true, true});
        m_aliceId = m_backend.addUser(
            {{}, qem_test::kAlice, qem_test::kAlicePassword, "Alice Martin", "", false, true});
        m_bobId =
            m_backend.addUser({{}, qem_test::kBob, qem_test::kBobPassword, "Bob Durand", "", false, true});
        m_backend.setTunedVehicle("VF1AAAAA000000000", {{"label", "Mégane RS"}, {"owner_name", "Alice"}});
        m_client = std::make_unique<BackendClient>(qem_test::shortBackendOptions());
        m_client->configure(qem_test::cloudConfigOf(m_backend), kInstallId);
        m_client->setAccountTokens(&m_account);
    }
    void init() {
        applyLanguage(QStringLiteral("fr"));
        qem_test::clearDataFolder();
        qem_test::clearDeliveries(m_backend);
        m_backend.setRefusing(false);
        m_backend.sql("delete from public.diag_submissions");
        m_backend.clearRequests();
    }

    // Staff see every customer's reports, newest first, with what the view gives.
    void staffSeeEveryCustomer() {
        addReport(m_aliceId, "a1.qemlog", "AAAA");
        addReport(m_bobId, "b1.qemlog", "BBBB", "vu", "1HGCM82633A004352");
        const qint64 newest = addReport(m_aliceId, "a2.qemlog", "CCCC");
        auto inbox = staffInbox();
        qem_test::await(inbox->refresh());
        QVERIFY2(!inbox->problem(), qPrintable(inbox->problem().value_or(QString())));
        QCOMPARE(inbox->reports().size(), 3);
        QCOMPARE(inbox->newCount(), 2);
        const InboxReport& first = inbox->reports().front();
        QCOMPARE(first.id, newest);
        QCOMPARE(first.customerName, QStringLiteral("Alice Martin"));
        QCOMPARE(first.customerEmail, QString::fromStdString(qem_test::kAlice));
        QCOMPARE(first.vehicleTitle, QStringLiteral("Mégane RS"));
        QCOMPARE(first.message, QStringLiteral("Trou à froid a2.qemlog"));
        QCOMPARE(first.logSize, 4);
        QVERIFY(first.createdAt.isValid());
        QVERIFY2(!first.summary.contains("series"), first.summary.dump().c_str());
        QCOMPARE(inboxDigestText(inboxDigest(first.summary)),
                 QStringLiteral("13 min · codes 2 → 0 · E 62–71 % · ratés 3"));
        QCOMPARE(inbox->reports().at(1).customerName, QStringLiteral("Bob Durand"));
        QCOMPARE(inbox->reports().at(1).status, QStringLiteral("vu"));
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(inboxDigestText(inboxDigest(first.summary)),
                 QStringLiteral("13 min · codes 2 → 0 · E 62–71 % · misfires 3"));
        QCOMPARE(inboxStatusText(QStringLiteral("répondu")), QStringLiteral("answered"));
    }

    // A customer gets nothing: the view is empty to them, the logs and the
    // statuses refused; an account not known as staff sends nothing at all.
    void customerGetsNothing() {
        const qint64 bobs = addReport(m_bobId, "b1.qemlog", "BBBB");
        m_account.signIn(m_backend, qem_test::kAlice);
        ShopInbox inbox(*m_client, shortInbox());
        qem_test::await(inbox.refresh());
        QVERIFY(m_backend.requests().empty());
        QVERIFY(inbox.reports().isEmpty());
        // Even an inbox fooled into thinking its account is staff gets nothing.
        inbox.setStaff(true);
        qem_test::await(inbox.refresh());
        QVERIFY(!inbox.problem());
        QVERIFY(inbox.reports().isEmpty());
        QCOMPARE(inbox.newCount(), 0);
        const Caught status = caught(inbox.setStatus(bobs, QStringLiteral("vu")));
        QVERIFY(status.failed);
        QCOMPARE(status.kind, BackendFailure::http);
        QCOMPARE(statusAtBackend(bobs), std::string("nouveau"));
        // The log itself, asked for directly.
        QTemporaryFile sink;
        QVERIFY(sink.open());
        const Caught download = caught(
            m_client->downloadObject(QStringLiteral("logs"), QString::fromStdString(m_bobId + "/b1.qemlog"),
                                     &sink, {1500ms, 1500ms}, ReceiveLimits{1 << 20, 5s}));
        QVERIFY(download.failed);
        QCOMPARE(download.kind, BackendFailure::http);
        // The storage service answers 400 with its own "404" inside.
        QVERIFY2(download.message.contains(u"Object not found"), qPrintable(download.message));
        QCOMPARE(sink.size(), 0);
    }

    void pagesFollowEachOther() {
        QList<qint64> ids;
        for (int i = 0; i < 7; ++i)
            ids.prepend(addReport(i % 2 ? m_aliceId : m_bobId, "p" + std::to_string(i) + ".qemlog", "x",
                                  i < 2 ? "vu" : "nouveau"));
        auto inbox = staffInbox(shortInbox(3));
        qem_test::await(inbox->refresh());
        QCOMPARE(inbox->reports().size(), 3);
        QVERIFY(inbox->hasMore());
        QCOMPARE(inbox->newCount(), 5);
        qem_test::await(inbox->loadMore());
        QCOMPARE(inbox->reports().size(), 6);
        QVERIFY(inbox->hasMore());
        qem_test::await(inbox->loadMore());
        QCOMPARE(inbox->reports().size(), 7);
        QVERIFY(!inbox->hasMore());
        QList<qint64> shown;
        for (const InboxReport& report : inbox->reports())
            shown << report.id;
        QCOMPARE(shown, ids);
        // A refresh starts from the first page again.
        qem_test::await(inbox->refresh());
        QCOMPARE(inbox->reports().size(), 3);
        // Only the reports of one status.
        inbox->setStatusFilter(QStringLiteral("vu"));
        qem_test::await(inbox->refresh());
        QCOMPARE(inbox->reports().size(), 2);
        QVERIFY(!inbox->hasMore());
        for (const InboxReport& report : inbox->reports())
            QCOMPARE(report.status, QStringLiteral("vu"));
    }

    // A download that cannot end well leaves nothing in the folder.
    void failedDownloadLeavesNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<BackendFailure>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("stalls") << "stall" << BackendFailure::timeout << "Le serveur ne répond pas";
        QTest::newRow("trickles past the whole limit")
            << "whole" << BackendFailure::timeout << "Le serveur ne répond pas";
        QTest::newRow("server error") << "500" << BackendFailure::http << "500";
        QTest::newRow("connection dropped")
            << "reset" << BackendFailure::socket << "Pas de connexion Internet";
        QTest::newRow("cancelled") << "cancel" << BackendFailure::cancelled << "Requête annulée";
        QTest::newRow("too large") << "large" << BackendFailure::badReply << "Fichier trop gros";
        QTest::newRow("shorter than announced") << "short" << BackendFailure::badReply << "Log incomplet";
        QTest::newRow("backend gone") << "refused" << BackendFailure::socket << "Pas de connexion Internet";
    }
    void failedDownloadLeavesNothing() {
        QFETCH(QString, how);
        QFETCH(BackendFailure, kind);
        QFETCH(QString, message);
        const std::string bytes(64 * 1024, 'L');
        const qint64 id = addReport(m_aliceId, "drive.qemlog", bytes);
        ShopInbox::Options options = shortInbox();
        if (how == u"large")
            options.maxLogBytes = 1024;
        if (how == u"whole") {
            options.timings.download = {1500ms, 5s};
            options.timings.downloadWhole = 300ms;
        }
        auto inbox = staffInbox(options);
        qem_test::await(inbox->refresh());
        QCOMPARE(inbox->reports().size(), 1);
        const std::string object = "/storage/v1/object/authenticated/logs/" + m_aliceId + "/drive.qemlog";
        if (how == u"stall" || how == u"whole" || how == u"cancel") {
            Fault fault;
            fault.stall = 20s;
            m_backend.setFault(object, fault);
        } else if (how == u"500") {
            m_backend.setFault(object, Fault::answer(500, R"({"message":"boom"})"));
        } else if (how == u"reset") {
            Fault fault;
            fault.reset = true;
            m_backend.setFault(object, fault);
        } else if (how == u"short") {
            m_backend.sql("update public.diag_submissions set size = size + 10");
            qem_test::await(inbox->refresh());
        } else if (how == u"refused") {
            m_backend.setRefusing(true);
        }
        QMetaObject::Connection canceller;
        if (how == u"cancel") {
            canceller = connect(inbox.get(), &ShopInbox::changed, inbox.get(), [&inbox, id] {
                if (inbox->downloadProgress(id).first > 0)
                    inbox->cancelDownload(id);
            });
        }
        const Caught failure = caught(inbox->fetchLog(id));
        disconnect(canceller);
        m_backend.clearFaults();
        QVERIFY(failure.failed);
        QCOMPARE(failure.kind, kind);
        QVERIFY2(failure.message.contains(message), qPrintable(failure.message));
        QCOMPARE(receivedFiles(), QStringList());
        QVERIFY(!inbox->isDownloaded(id));
        QVERIFY(!inbox->isDownloading(id));
        // Once the server behaves, the same report downloads whole.
        m_backend.setRefusing(false);
        if (how == u"short")
            m_backend.sql("update public.diag_submissions set size = size - 10");
        if (how != u"large") {
            qem_test::await(inbox->refresh());
            const QString path = qem_test::await(inbox->fetchLog(id));
            QCOMPARE(qem_test::readFile(path), QByteArray::fromStdString(bytes));
        }
    }

    // A second opening while the first downloads fails at once; the inbox
    // destroyed mid-download leaves nothing behind.
    void secondOpeningAndDestroyedInbox() {
        const qint64 id = addReport(m_aliceId, "drive.qemlog", std::string(8192, 'L'));
        auto inbox = staffInbox();
        qem_test::await(inbox->refresh());
        Fault fault;
        fault.stall = 20s;
        m_backend.setFault("/storage/v1/object/authenticated/logs/" + m_aliceId + "/drive.qemlog", fault);
        qem_test::Started first(inbox->fetchLog(id).then([](QString) {}));
        QTRY_VERIFY(inbox->isDownloading(id));
        const Caught second = caught(inbox->fetchLog(id));
        QVERIFY(second.failed);
        QVERIFY2(second.message.contains(u"déjà"), qPrintable(second.message));
        QTRY_VERIFY(inbox->downloadProgress(id).first > 0);
        inbox.reset();
        QTRY_VERIFY(first.done());
        QVERIFY(!first.failure().isEmpty());
        QCOMPARE(receivedFiles(), QStringList());
    }

    // Opening downloads once, marks the report seen and hands the log over;
    // offline, the kept list and the kept log still open.
    void openingOnlineThenOffline() {
        const qint64 id = addReport(m_bobId, "QEM_VF1_20260305_140709.qemlog", "sealed bytes");
        QString opened;
        {
            auto inbox = staffInbox();
            qem_test::await(inbox->refresh());
            QSignalSpy open(inbox.get(), &ShopInbox::openLog);
            const QString path = qem_test::await(inbox->openReport(id));
            QCOMPARE(open.count(), 1);
            QCOMPARE(open.at(0).at(0).toString(), path);
            QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("%1_QEM_VF1_20260305_140709.qemlog").arg(id));
            QCOMPARE(QFileInfo(path).absolutePath(), qem_test::dataFolderPath() + QStringLiteral("/Reçus"));
            QCOMPARE(qem_test::readFile(path), QByteArray("sealed bytes"));
            QCOMPARE(statusAtBackend(id), std::string("vu"));
            QCOMPARE(inbox->report(id)->status, QStringLiteral("vu"));
            QCOMPARE(inbox->newCount(), 0);
            opened = path;
        }
        // A kept log is never downloaded again nor replaced.
        qem_test::writeFile(opened, "kept copy");
        m_backend.clearRequests();
        m_backend.setRefusing(true);
        ShopInbox offline(*m_client, shortInbox());
        offline.setStaff(true);
        offline.loadKept();
        QCOMPARE(offline.reports().size(), 1);
        qem_test::await(offline.refresh());
        QVERIFY(offline.problem());
        QVERIFY2(offline.problem()->startsWith(u"La liste n'a pas pu être actualisée"),
                 qPrintable(*offline.problem()));
        QCOMPARE(offline.reports().size(), 1);
        QVERIFY(offline.isDownloaded(id));
        QSignalSpy open(&offline, &ShopInbox::openLog);
        QCOMPARE(qem_test::await(offline.openReport(id)), opened);
        QCOMPARE(open.count(), 1);
        QCOMPARE(qem_test::readFile(opened), QByteArray("kept copy"));
        m_backend.setRefusing(false);
        qem_test::await(offline.refresh());
        QVERIFY(!offline.problem());
    }

    void statusesReachTheBackend_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("newCount");
        QTest::newRow("answered") << "répondu" << 0;
        QTest::newRow("seen") << "vu" << 0;
        QTest::newRow("new again") << "nouveau" << 1;
    }
    void statusesReachTheBackend() {
        QFETCH(QString, status);
        QFETCH(int, newCount);
        const qint64 id = addReport(m_aliceId, "s.qemlog", "x", "vu");
        auto inbox = staffInbox();
        qem_test::await(inbox->refresh());
        QCOMPARE(inbox->newCount(), 0);
        qem_test::await(inbox->setStatus(id, status));
        QCOMPARE(QString::fromStdString(statusAtBackend(id)), status);
        QCOMPARE(inbox->report(id)->status, status);
        QCOMPARE(inbox->newCount(), newCount);
        qem_test::await(inbox->refresh());
        QCOMPARE(inbox->newCount(), newCount);
        // An unknown status never leaves.
        m_backend.clearRequests();
        QVERIFY(caught(inbox->setStatus(id, QStringLiteral("archivé"))).failed);
        QVERIFY(m_backend.requests().empty());
    }
};

QEM_TEST_MAIN(TestShopInbox)
#include "test_shop_inbox.moc"
