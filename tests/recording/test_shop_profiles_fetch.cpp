/*
 * Runs the profile store against a local backend that answers one remote call with a prepared
 * profile. The backend lives as long as the test class, with its user and reply set once, while
 * each test builds a new client, session and store around it. The tests cover a signed-in fetch, a
 * signed-out one and one the backend refuses. They look at both sides: the calls the backend
 * received, and the profiles and files left on this one.
 */
#include "await.h"
#include "backend_fixture.h"
#include "cloud/account_session.h"
#include "cloud/backend_client.h"
#include "cloud/kept_calls.h"
#include "cloud/telemetry.h"
#include "core/settings_store.h"
#include "core/texts.h"
#include "recording/profile_store.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QStandardPaths>

using qem_backend::Reply;
using namespace std::chrono_literals;

namespace {
using qem_test::kAlice;
using qem_test::kAlicePassword;
const QString kVin = QStringLiteral("VF1AAAAA555555555");

qem_backend::json shopRows() {
    // The id inside the profile, not the numeric 12 of the row, names the stored file and is what
    // the store selects.
    const qem_backend::json profile{{"format", 1},
                                    {"id", "qem-12"},
                                    {"name", "Pour ce véhicule"},
                                    {"custom", qem_backend::json::array({{{"id", "p"}, {"did", "115c"}}})}};
    return qem_backend::json::array({{{"id", 12}, {"profile", profile}, {"for_vehicle", true}}});
}
} // namespace

// The profiles the shop prepared for a car, asked of the local backend once
// someone is signed in.
class TestShopProfilesFetch : public QObject {
    Q_OBJECT

    qem_backend::LocalBackend m_backend;

    // The members are initialised in this order, and it matters: the session needs the client and
    // telemetry, and the store needs the settings and telemetry.
    struct Fixture {
        SettingsStore settings;
        Telemetry telemetry;
        BackendClient client;
        AccountSession session;
        ProfileStore store;
        explicit Fixture(qem_backend::LocalBackend& backend)
            : session(client, telemetry, {QString(), &QDateTime::currentDateTime, false}),
              store(settings, telemetry, [] { return std::optional(kVin); }) {
            settings.load();
            client.configure(qem_test::cloudConfigOf(backend), QStringLiteral("install-1"));
            // The client and the session refer to each other, so this link can be made only after
            // both exist.
            client.setAccountTokens(&session);
            store.setBackend(&client);
            store.loadProfiles();
        }
    };

private slots:
    void initTestCase() {
        QVERIFY(m_backend.start());
        m_backend.addUser({{}, kAlice, kAlicePassword, "Alice", "", false, true});
        m_backend.setRpcReply("my_log_profiles", Reply::json(200, shopRows()));
    }

    void init() {
        qem_test::clearDataFolder();
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        applyLanguage(QStringLiteral("fr"));
        // The backend is shared, so a refusal left on by the offline test would reach the next
        // one.
        m_backend.setRefusing(false);
        // An empty call log lets a test count its own calls exactly.
        m_backend.withState([](qem_backend::State& s) { s.rpcCalls.clear(); });
    }

    void signedInFetchStoresAndSelectsThePreparedProfile() {
        Fixture f(m_backend);
        qem_test::await(
            f.session.signIn(QString::fromStdString(kAlice), QString::fromStdString(kAlicePassword)));
        qem_test::await(f.store.fetchVehicleProfiles());
        const auto calls = m_backend.rpcCalls();
        // Exactly one call also shows that signing in does not appear in this log.
        QCOMPARE(calls.size(), std::size_t(1));
        QCOMPARE(calls[0].fn, std::string("my_log_profiles"));
        QVERIFY(calls[0].body["p"]["vin"] == utf8(kVin));
        QVERIFY(QFileInfo::exists(qem_test::dataFilePath(QStringLiteral("Profils/QEM/qem-12.qemprofile"))));
        QCOMPARE(f.store.selectedProfile().id, QStringLiteral("qem-12"));
    }

    void nothingIsAskedWhileSignedOut() {
        Fixture f(m_backend);
        qem_test::await(f.store.fetchVehicleProfiles());
        // The empty log proves that the request was held back here, not turned down by the
        // backend.
        QVERIFY(m_backend.rpcCalls().empty());
        QVERIFY(!f.store.profileById(QStringLiteral("qem-12")));
    }

    void offlineFetchIsNotKeptAndChangesNothing() {
        Fixture f(m_backend);
        qem_test::await(
            f.session.signIn(QString::fromStdString(kAlice), QString::fromStdString(kAlicePassword)));
        const QString before = f.store.selectedProfile().id;
        // Refused only after signing in, so the fetch fails for lack of a backend and not for lack
        // of a session.
        m_backend.setRefusing(true);
        qem_test::await(f.store.fetchVehicleProfiles());
        QCOMPARE(f.store.selectedProfile().id, before);
        // A failed fetch leaves nothing to be repeated later.
        QVERIFY(KeptCalls::files().isEmpty());
    }
};

QEM_TEST_MAIN(TestShopProfilesFetch)
#include "test_shop_profiles_fetch.moc"
