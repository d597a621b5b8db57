#include "await.h"
#include "cloud/telemetry.h"
#include "connection/vehicle_connection.h"
#include "controller_timings.h"
#include "core/settings.h"
#include "core/settings_store.h"
#include "core/texts.h"
#include "diagnostics/live_data.h"
#include "diagnostics/live_state.h"
#include "diagnostics/poll_loop.h"
#include "fake_ports.h"
#include "recording/profile_store.h"
#include "shell/app_controller.h"
#include "sim_session.h"
#include "test_files.h"
#include "test_main.h"

#include <QRegularExpression>

using namespace std::chrono_literals;

namespace {

// Engine speed, vehicle speed, coolant and the fuel trims; oil pressure and
// gearbox temperature behind service 22 on the engine module.
const QByteArray kCar =
    R"({"protocol": "6", "ecus": [{"id": "7E8",)"
    R"("pids": {"0C": "1AF8", "0D": "32", "05": "7B", "06": "84", "07": "8D", "08": "80", "09": "80"},)"
    R"("dids": {"115C": "64", "1940": "82"}}]})";

// A shop's profile as a user imports it: its formulas written with spaces.
const QByteArray kWorkshopProfile =
    R"({"id": "atelier", "name": "Atelier", "channels": ["rpm", "pression"],)"
    R"("custom": [{"id": "pression", "did": "115c", "formula": "A * 4.34 - 104.2", "max": 700},)"
    R"({"id": "boite", "ecu": "7e0", "did": "1940", "formula": "A-40"}]})";

bool near(double a, double b) {
    return std::abs(a - b) < 1e-9;
}

} // namespace

// The selected profile's custom channels read from the car while a recording
// runs: by the poll loop on the simulator, and through the controller's own
// live link and demo.
class TestProfilePolling : public QObject {
    Q_OBJECT

    qem_test::FakePorts m_ports;
    qem_test::SimSession m_sim;
    LiveState m_state;
    std::unique_ptr<SettingsStore> m_settings;
    Telemetry m_telemetry;
    std::unique_ptr<ProfileStore> m_store;
    std::unique_ptr<PollLoop> m_loop;

    QString importWorkshopProfile() {
        const QString path = qem_test::dataFolderPath() + QStringLiteral("-import/atelier.qemprofile");
        qem_test::writeFile(path, kWorkshopProfile);
        return m_store->importProfile(path).id;
    }

private slots:
    void init() {
        qem_test::clearDataFolder();
        applyLanguage(QStringLiteral("fr"));
        m_state.resetLive();
        m_settings = std::make_unique<SettingsStore>();
        m_settings->load();
        m_store = std::make_unique<ProfileStore>(*m_settings, m_telemetry, [] { return std::nullopt; });
        m_store->loadProfiles();
    }

    void cleanup() {
        m_loop.reset();
        m_sim.close();
        m_store.reset();
        QCOMPARE(m_ports.openCount(), 0);
    }

    void thePollLoopReadsTheSelectedProfilesCustomChannels_data() {
        QTest::addColumn<bool>("recording");
        QTest::newRow("while recording") << true;
        QTest::newRow("not recording: no custom channel, every slow signal") << false;
    }

    void thePollLoopReadsTheSelectedProfilesCustomChannels() {
        QFETCH(bool, recording);
        QCOMPARE(importWorkshopProfile(), QStringLiteral("atelier"));
        QCOMPARE(m_store->selectedProfile().id, QStringLiteral("atelier"));
        if (recording)
            m_store->recording().start(m_store->selectedProfile());

        qem_test::SimSession::Options options;
        options.link.sendTimeout = 300ms;
        QVERIFY2(m_sim.openJson(m_ports, kCar, {}, options), qPrintable(m_sim.error));
        const SignalDiscovery found = qem_test::await(discoverSignals(*m_sim.session));
        m_state.setSupported(found.supported);
        m_sim.restartJournal();
        PollLoop::Timings timings;
        timings.errorPause = 10ms;
        m_loop = std::make_unique<PollLoop>(
            *m_sim.session, m_state, found, [](const QString&) {}, PollLoop::MisfireReader{},
            &m_store->recording(), timings);
        // One request a signal, so each read shows in the journal; grouped
        // passes follow the same schedule (the poll loop's own tests).
        m_loop->setGroupedRequests(false);
        m_loop->start();
        QTRY_VERIFY_WITH_TIMEOUT(m_loop->passes() >= 6, 30000);
        qem_test::await(m_loop->stop());

        const QStringList sent = m_sim.sentCommands();
        const QStringList identifiers = sent.filter(QRegularExpression(QStringLiteral("^22")));
        if (!recording) {
            QVERIFY(m_state.custom().isEmpty());
            QCOMPARE(identifiers, QStringList());
            QVERIFY(sent.contains(QStringLiteral("01051")));
            return;
        }
        QCOMPARE(m_state.custom().keys(), (QStringList{"boite", "pression"}));
        QVERIFY2(near(m_state.custom().value(QStringLiteral("pression")), 329.8),
                 qPrintable(QString::number(m_state.custom().value(QStringLiteral("pression")), 'g', 17)));
        QCOMPARE(m_state.custom().value(QStringLiteral("boite")), 90.0);
        QCOMPARE(identifiers.mid(0, 4), (QStringList{"22115C", "221940", "22115C", "221940"}));
        // The recording narrows the slow signals to its own and the fuel trims.
        QVERIFY(!sent.contains(QStringLiteral("01051")));
        QVERIFY(sent.contains(QStringLiteral("01061")));
    }

    void theControllersLiveLinkReadsTheRecordedProfile() {
        qem_test::SimProcess sim(QStringLiteral(ELM327_SIM_PATH));
        QVERIFY2(sim.startWithJson(kCar), qPrintable(sim.errorString()));
        m_ports.setPorts(nlohmann::ordered_json::array(
            {qem_test::FakePorts::usbPort(QStringLiteral("COM4"), sim.slavePath())}));
        AppController controller(qem_test::shortControllerTimings());
        qem_test::await(controller.waitInitialised());
        QVERIFY(controller.profiles().selectProfile(QStringLiteral("temp")));
        qem_test::await(controller.connectToPort(QStringLiteral("COM4")));
        QCOMPARE(controller.connection().status(), LinkStatus::live);
        QTRY_VERIFY(controller.live().value(Sig::rpm).has_value());
        QVERIFY(controller.live().custom().isEmpty());

        controller.profiles().recording().start(controller.profiles().selectedProfile());
        QTRY_VERIFY_WITH_TIMEOUT(controller.live().custom().size() == 2, 10000);
        QVERIFY(near(controller.live().custom().value(QStringLiteral("oil_press")), 329.8));
        QCOMPARE(controller.live().custom().value(QStringLiteral("trans_temp")), 90.0);
        controller.profiles().recording().stop();
        qem_test::await(controller.connection().disconnect());
    }

    void theDemoPublishesTheRecordedProfilesChannels() {
        AppController controller(qem_test::shortControllerTimings());
        qem_test::await(controller.waitInitialised());
        qem_test::await(controller.connection().startDemo());
        QTRY_VERIFY(controller.live().value(Sig::rpm).has_value());
        QVERIFY(controller.live().custom().isEmpty());
        controller.profiles().recording().start(*controller.profiles().profileById(QStringLiteral("temp")));
        QTRY_VERIFY(controller.live().custom().contains(QStringLiteral("oil_press")) &&
                    controller.live().custom().contains(QStringLiteral("trans_temp")));
        QVERIFY(!controller.live().custom().contains(QStringLiteral("knock")));
        controller.profiles().recording().stop();
        qem_test::await(controller.connection().disconnect());
    }
};

QEM_TEST_MAIN(TestProfilePolling)
#include "test_profile_polling.moc"
