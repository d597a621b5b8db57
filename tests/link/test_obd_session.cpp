#include "await.h"
#include "core/journals.h"
#include "core/texts.h"
#include "fake_ports.h"
#include "link/obd_error.h"
#include "link/obd_session.h"
#include "link/serial_link.h"
#include "sim_session.h"
#include "test_main.h"

#include <QCoroTimer>
#include <QRegularExpression>

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

ObdSession::Timings fastSessionTimings() {
    return qem_test::shortSessionTimings();
}

QString scenario(const char* name) {
    return qem_test::scenarioFile(QLatin1String(name));
}

QStringList sentCommands() {
    return qem_test::SimSession::sentCommands();
}

// An operation that sends two commands with a pause between them, then fails
// when asked to: shows whether another operation can slip in between.
QCoro::Task<int> twoCommands(ObdSession* session, QString first, QString second, bool fail) {
    co_await session->send(first);
    co_await QCoro::sleepFor(30ms);
    co_await session->send(second);
    if (fail)
        throw ObdError(QStringLiteral("échec voulu"));
    co_return 1;
}

} // namespace

class TestObdSession : public QObject {
    Q_OBJECT

    qem_test::FakePorts m_ports;
    qem_test::SimSession m_sim;
    SerialLink* m_link = nullptr;
    ObdSession* m_session = nullptr;

    // A connected but not yet initialised session on a simulator started with a
    // scenario file or JSON; the journal holds the session's own traffic.
    void open(const QString& scenarioFile, const QStringList& args = {}, const QByteArray& json = {},
              SerialLink::Timings linkTimings = qem_test::shortLinkTimings()) {
        qem_test::SimSession::Options options;
        options.initialise = false;
        options.link = linkTimings;
        const bool opened = json.isEmpty() ? m_sim.openFile(m_ports, scenarioFile, args, options)
                                           : m_sim.openJson(m_ports, json, args, options);
        m_link = m_sim.link.get();
        m_session = m_sim.session.get();
        QVERIFY2(opened, qPrintable(m_sim.error));
    }

    // The session again, with other timings.
    void replaceSession(ObdSession::Timings timings) {
        m_sim.session = std::make_unique<ObdSession>(*m_link, timings);
        m_session = m_sim.session.get();
    }

    QString initialiseFailure() {
        try {
            qem_test::await(m_session->initialise());
        } catch (const ObdError& e) {
            return e.message();
        }
        return QStringLiteral("(no failure)");
    }

private slots:
    void init() { applyLanguage(QStringLiteral("fr")); }

    void cleanup() {
        m_sim.close();
        QCOMPARE(m_ports.openCount(), 0);
    }

    void initialiseReadsAdapterAndProtocol_data() {
        QTest::addColumn<QString>("scenarioFile");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<bool>("can");
        QTest::addColumn<bool>("can11");
        QTest::addColumn<QString>("header");
        QTest::newRow("clone on 11-bit CAN") << scenario("flex_fuel_can11") << QStringList{} << "ELM327 v1.5"
                                             << ""
                                             << "AUTO, ISO 15765-4 (CAN 11/500)" << true << true << "7E0";
        QTest::newRow("STN adapter names itself with STI and its serial")
            << scenario("stn_adapter") << QStringList{} << "STN1110 v4.0.1"
            << "STN 110012345678"
            << "AUTO, ISO 15765-4 (CAN 11/500)" << true << true << "7E0";
        QTest::newRow("clone with a device identifier")
            << scenario("flex_fuel_can11") << QStringList{"--set", R"(device_id="QEM-0042")"} << "ELM327 v1.5"
            << "ID QEM-0042"
            << "AUTO, ISO 15765-4 (CAN 11/500)" << true << true << "7E0";
        QTest::newRow("identifier OK is no identifier")
            << scenario("flex_fuel_can11") << QStringList{"--set", R"(device_id="OK")"} << "ELM327 v1.5"
            << ""
            << "AUTO, ISO 15765-4 (CAN 11/500)" << true << true << "7E0";
        QTest::newRow("29-bit CAN keeps the adapter's header")
            << scenario("can29") << QStringList{} << "ELM327 v1.5"
            << ""
            << "AUTO, ISO 15765-4 (CAN 29/500)" << true << false << "";
        QTest::newRow("J1850 VPW uses the functional header")
            << scenario("gm_j1850") << QStringList{} << "ELM327 v1.5"
            << ""
            << "AUTO, SAE J1850 VPW" << false << false << "686AF1";
        QTest::newRow("J1850 PWM uses its own functional header")
            << scenario("pwm_car") << QStringList{} << "ELM327 v1.5"
            << ""
            << "AUTO, SAE J1850 PWM" << false << false << "616AF1";
        QTest::newRow("KWP uses its own functional header")
            << scenario("kwp_car") << QStringList{} << "ELM327 v1.5"
            << ""
            << "AUTO, ISO 14230-4 (KWP FAST)" << false << false << "C133F1";
    }

    void initialiseReadsAdapterAndProtocol() {
        QFETCH(QString, scenarioFile);
        QFETCH(QStringList, args);
        QFETCH(QString, name);
        QFETCH(QString, identifier);
        QFETCH(QString, protocol);
        QFETCH(bool, can);
        QFETCH(bool, can11);
        QFETCH(QString, header);
        open(scenarioFile, args);
        const InitResult result = qem_test::await(m_session->initialise());
        QCOMPARE(result.adapterName, name);
        QCOMPARE(result.adapterIdentifier, identifier);
        QCOMPARE(result.protocol, protocol);
        QCOMPARE(m_session->isCan(), can);
        QCOMPARE(m_session->isCan11(), can11);
        QCOMPARE(m_session->currentHeader().value_or(QString()), header);
        const QStringList expectedStart{"ATWS",  "ATE0",  "ATL0", "ATS0", "ATH0",
                                        "ATAT2", "ATSP0", "ATI",  "STI"};
        QCOMPARE(sentCommands().mid(0, expectedStart.size()), expectedStart);
    }

    void adapterWithoutWarmStartGetsDefaults() {
        open(scenario("flex_fuel_can11"), {"--no-atws"});
        qem_test::await(m_session->initialise());
        QCOMPARE(sentCommands().mid(0, 3), (QStringList{"ATWS", "ATD", "ATE0"}));
    }

    void silentResetGoesStraightToConfiguration() {
        // The warm start takes longer than the session waits: configuration
        // follows without ATD and without the pause that follows a reset, once
        // the link has brought the adapter back (ATI, answered after the banner).
        open(scenario("flex_fuel_can11"), {"--reset-delay", "600"});
        ObdSession::Timings timings = fastSessionTimings();
        timings.reset = 100ms;
        timings.afterReset = 3000ms;
        replaceSession(timings);
        auto initialising = m_session->initialise();
        QTRY_VERIFY(sentCommands().contains(QStringLiteral("ATE0")));
        // Commands, time-outs and the link's resynchronisation with their times,
        // the adapter's echo left out.
        QStringList steps;
        QList<QTime> times;
        for (const QString& line :
             readJournal(QLatin1String(kConnectionJournal)).split(u'\n', Qt::SkipEmptyParts)) {
            const QString text = line.section(u' ', 1);
            if (text.startsWith(QLatin1String(">> ")) || text == QStringLiteral("-- pas de réponse") ||
                text == QLatin1String("-- resynchronisation")) {
                steps << text;
                times << QTime::fromString(line.section(u' ', 0, 0), QStringLiteral("HH:mm:ss.zzz"));
            }
        }
        QCOMPARE(steps.mid(0, 5),
                 (QStringList{">> ATWS", "-- pas de réponse", "-- resynchronisation", ">> ATI", ">> ATE0"}));
        QVERIFY(times[1].msecsTo(times[4]) < 2000);
        m_link->close(); // ends the rest of the initialisation
        QVERIFY_THROWS_EXCEPTION(ObdError, qem_test::await(std::move(initialising)));
    }

    void silentCarIsDiagnosed_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("voltage");
        QTest::addColumn<QString>("message");
        QTest::newRow("ignition off, French") << "fr"
                                              << "12.4V"
                                              << "L'adaptateur fonctionne mais la voiture ne répond pas "
                                                 "(tension lue : 12,4 V).\nMettez le contact (ou "
                                                 "démarrez le moteur), attendez 5 secondes, puis réessayez.";
        QTest::newRow("ignition off, English") << "en"
                                               << "12.4V"
                                               << "The adapter works but the car is not responding (voltage "
                                                  "read: 12.4 V).\nTurn the ignition on (or "
                                                  "start the engine), wait 5 seconds, then try again.";
        QTest::newRow("not powered, French")
            << "fr"
            << "0.0V"
            << "L'adaptateur n'est pas alimenté par la voiture (tension lue : 0,0 V).\n"
               "Vérifiez qu'il est bien enfoncé dans la prise OBD.";
        QTest::newRow("not powered, English")
            << "en"
            << "0.0V"
            << "The adapter is not powered by the car (voltage read: 0.0 V).\n"
               "Check that it is fully inserted into the OBD port.";
        QTest::newRow("unreadable voltage, no note") << "fr"
                                                     << "?"
                                                     << "L'adaptateur fonctionne mais la voiture ne répond "
                                                        "pas.\nMettez le contact (ou démarrez le moteur), "
                                                        "attendez 5 secondes, puis réessayez.";
    }

    void silentCarIsDiagnosed() {
        QFETCH(QString, language);
        QFETCH(QString, voltage);
        QFETCH(QString, message);
        open(scenario("ignition_off"), {"--voltage", voltage});
        applyLanguage(language);
        QCOMPARE(initialiseFailure(), message);
        const QStringList sent = sentCommands();
        QCOMPARE(sent.count(QStringLiteral("0100")), 2);
        QVERIFY(sent.contains(QStringLiteral("22F400"))); // the OBD-on-UDS check came first
        QCOMPARE(sent.last(), QStringLiteral("ATRV"));
    }

    void obdOnUdsCarIsNamed() {
        open(scenario("obd_on_uds"));
        QCOMPARE(initialiseFailure(),
                 QStringLiteral(
                     "Ce véhicule utilise la nouvelle norme OBD (OBDonUDS / SAE J1979-2, modèles 2025+).\n"
                     "Il n'est pas encore pris en charge par cette version de QEM Zoro : contactez QEM."));
        const QStringList sent = sentCommands();
        const QStringList tail{"ATSP6", "ATSH7DF", "22F400", "22F802", "ATSP0"};
        QCOMPARE(sent.mid(sent.size() - tail.size()), tail);
        QVERIFY(!sent.contains(QStringLiteral("ATRV")));
        QVERIFY(qem_test::await(m_session->detectObdOnUds()));
    }

    void ordinaryCarIsNotObdOnUds() {
        open(scenario("can29"));
        QVERIFY(!qem_test::await(m_session->detectObdOnUds()));
        QCOMPARE(sentCommands(),
                 (QStringList{"ATSP6", "ATSH7DF", "22F400", "ATSP7", "ATSH18DB33F1", "22F400", "ATSP0"}));
    }

    void readPidGivesDataBytes() {
        open(scenario("flex_fuel_can11"));
        qem_test::await(m_session->initialise());
        QCOMPARE(qem_test::await(m_session->readPid(0x0C)), std::optional(QByteArray::fromHex("1AF8")));
        QCOMPARE(qem_test::await(m_session->readPid(0x52)), std::optional(QByteArray::fromHex("55")));
        QCOMPARE(qem_test::await(m_session->readPid(0x5C)), std::optional<QByteArray>()); // not supported
        QCOMPARE(sentCommands().mid(sentCommands().size() - 3), (QStringList{"010C1", "01521", "015C1"}));
    }

    void readDidSwitchesHeadersAndRestoresThem_data() {
        QTest::addColumn<QByteArray>("car");
        QTest::addColumn<QString>("header");
        QTest::addColumn<std::optional<QByteArray>>("data");
        QTest::addColumn<QStringList>("sent");
        const QByteArray can11 =
            R"({"protocol": "6", "ecus": [{"id": "7E8", "dids": {"1234": "AB"}}, {"id": "7EA", "dids": {"12F3": "2A"}}]})";
        QTest::newRow("other module on 11-bit CAN")
            << can11 << "7E2" << std::optional(QByteArray::fromHex("2A"))
            << QStringList{"ATSH7E2", "2212F3", "ATSH7E0"};
        QTest::newRow("engine module needs no switch")
            << can11 << "7E0" << std::optional(QByteArray::fromHex("AB")) << QStringList{"221234"};
        QTest::newRow("unknown identifier")
            << can11 << "7E2" << std::optional<QByteArray>() << QStringList{"ATSH7E2", "229999", "ATSH7E0"};
        QTest::newRow("J1850 asks the engine module physically")
            << QByteArray(R"({"protocol": "2", "ecus": [{"id": "10", "dids": {"12F3": "2A"}}]})") << "7E0"
            << std::optional(QByteArray::fromHex("2A")) << QStringList{"ATSH6C10F1", "2212F3", "ATSH686AF1"};
        QTest::newRow("29-bit CAN keeps the header")
            << QByteArray(R"({"protocol": "7", "ecus": [{"id": "18DAF110", "dids": {"12F3": "2A"}}]})")
            << "7E2" << std::optional(QByteArray::fromHex("2A")) << QStringList{"2212F3"};
    }

    void readDidSwitchesHeadersAndRestoresThem() {
        QFETCH(QByteArray, car);
        QFETCH(QString, header);
        QFETCH(std::optional<QByteArray>, data);
        QFETCH(QStringList, sent);
        open(QString(), {}, car);
        qem_test::await(m_session->initialise());
        const QString defaultHeader = m_session->currentHeader().value_or(QString());
        const qsizetype before = sentCommands().size();
        const quint16 id =
            sent.filter(QRegularExpression(QStringLiteral("^22"))).first().mid(2).toUShort(nullptr, 16);
        QCOMPARE(qem_test::await(m_session->readDid({header, id})), data);
        QCOMPARE(sentCommands().mid(before), sent);
        QCOMPARE(m_session->currentHeader().value_or(QString()), defaultHeader);
    }

    void readDidTimeoutGivesNothingAndDefaultHeader() {
        open(QString(), {}, R"({"protocol": "6", "ecus": [{"id": "7EA", "dids": {"12F3": "2A"}}]})");
        qem_test::await(m_session->initialise());
        m_link->close(); // every command now fails at once
        QCOMPARE(qem_test::await(m_session->readDid({QStringLiteral("7E2"), 0x12F3})),
                 std::optional<QByteArray>());
        QCOMPARE(m_session->currentHeader(), std::optional(QStringLiteral("7E0")));
    }

    // Off CAN each bus's modules answer its own functional header only; GM's
    // physical header is for GM's bus, J1850 VPW.
    void busesOffCanReadLiveDataOnTheirOwnHeader_data() {
        QTest::addColumn<QString>("scenarioFile");
        QTest::addColumn<QByteArray>("car");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QByteArray>("rpm");
        QTest::addColumn<QStringList>("didCommands");
        QTest::newRow("J1850 VPW") << scenario("gm_j1850") << QByteArray() << "686AF1"
                                   << QByteArray::fromHex("0D48")
                                   << QStringList{"ATSH6C10F1", "2212F3", "ATSH686AF1"};
        QTest::newRow("J1850 PWM") << scenario("pwm_car") << QByteArray() << "616AF1"
                                   << QByteArray::fromHex("0DAC") << QStringList{"2212F3"};
        QTest::newRow("ISO 14230 KWP") << scenario("kwp_car") << QByteArray() << "C133F1"
                                       << QByteArray::fromHex("0B54") << QStringList{"2212F3"};
        QTest::newRow("ISO 9141-2")
            << QString() << QByteArray(R"({"protocol": "3", "ecus": [{"id": "10", "pids": {"0C": "0FA0"}}]})")
            << "686AF1" << QByteArray::fromHex("0FA0") << QStringList{"2212F3"};
    }

    void busesOffCanReadLiveDataOnTheirOwnHeader() {
        QFETCH(QString, scenarioFile);
        QFETCH(QByteArray, car);
        QFETCH(QString, header);
        QFETCH(QByteArray, rpm);
        QFETCH(QStringList, didCommands);
        open(scenarioFile, {}, car);
        qem_test::await(m_session->initialise());
        QCOMPARE(m_session->currentHeader(), std::optional(header));
        QCOMPARE(sentCommands().filter(QRegularExpression(QStringLiteral("^ATSH"))),
                 QStringList{QStringLiteral("ATSH") + header});
        QCOMPARE(qem_test::await(m_session->readPid(0x0C)), std::optional(rpm));
        const qsizetype before = sentCommands().size();
        qem_test::await(m_session->readDid({QStringLiteral("7E0"), 0x12F3}));
        QCOMPARE(sentCommands().mid(before), didCommands);
        QCOMPARE(m_session->currentHeader(), std::optional(header));
    }

    // A header the adapter did not confirm is not in force: the request that
    // needed it is not sent (it would reach the wrong module) and the default
    // header goes out again.
    void unconfirmedHeaderIsSentAgain_data() {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("refused") << QByteArray(R"({"refused": ["ATSH7E2"]})")
                                 << QStringList{"ATSH7E2", "ATSH7E0"};
        QTest::newRow("no answer") << QByteArray(R"({"unanswered": ["ATSH7E2"]})")
                                   << QStringList{"ATSH7E2", "ATI", "ATSH7E0"};
    }

    void unconfirmedHeaderIsSentAgain() {
        QFETCH(QByteArray, fault);
        QFETCH(QStringList, sent);
        json car = json::parse(R"({"protocol": "6", "ecus": [{"id": "7E8", "dids": {"12F3": "AB"}},
            {"id": "7EA", "dids": {"12F3": "2A"}}]})");
        car.update(json::parse(fault.toStdString()));
        SerialLink::Timings linkTimings = qem_test::shortLinkTimings();
        linkTimings.sendTimeout = 200ms;
        open(QString(), {}, QByteArray::fromStdString(car.dump()), linkTimings);
        qem_test::await(m_session->initialise());
        m_sim.restartJournal();
        QCOMPARE(qem_test::await(m_session->readDid({QStringLiteral("7E2"), 0x12F3})),
                 std::optional<QByteArray>());
        QCOMPARE(sentCommands(), sent);
        QCOMPARE(m_session->currentHeader(), std::optional(QStringLiteral("7E0")));
    }

    void refusedFunctionalHeaderLeavesTheHeaderUnknown() {
        open(QString(), {}, R"({"protocol": "6", "refused": ["ATSH7DF"], "ecus": [{"id": "7E8"}]})");
        qem_test::await(m_session->initialise());
        m_sim.restartJournal();
        QVERIFY(!qem_test::await(m_session->setHeader(QStringLiteral("7DF"))));
        QCOMPARE(m_session->currentHeader(), std::optional<QString>());
        // The adapter still has 7E0, but that is no longer known: it is sent again.
        qem_test::await(m_session->restoreDefaultHeader());
        QCOMPARE(sentCommands(), (QStringList{"ATSH7DF", "ATSH7E0"}));
        QCOMPARE(m_session->currentHeader(), std::optional(QStringLiteral("7E0")));
    }

    void setHeaderAlreadyInForceSendsNothing() {
        open(scenario("flex_fuel_can11"));
        qem_test::await(m_session->initialise());
        const qsizetype before = sentCommands().size();
        qem_test::await(m_session->setHeader(QStringLiteral("7E0")));
        qem_test::await(m_session->restoreDefaultHeader());
        QCOMPARE(sentCommands().size(), before);
        qem_test::await(m_session->useFunctionalHeader());
        QCOMPARE(sentCommands().mid(before), QStringList{"ATSH7DF"});
    }

    void operationsRunOneAtATimeAndFailuresDoNotBlock() {
        open(scenario("flex_fuel_can11"));
        ObdSession* session = m_session;
        auto first = session->exclusive(
            [session] { return twoCommands(session, QStringLiteral("ATI"), QStringLiteral("ATRV"), true); });
        auto second = session->readPid(0x0D); // itself an exclusive operation
        auto third = session->exclusive([session] {
            return twoCommands(session, QStringLiteral("ATDP"), QStringLiteral("ATDPN"), false);
        });
        QVERIFY_THROWS_EXCEPTION(ObdError, qem_test::await(std::move(first)));
        qem_test::await(std::move(second));
        QCOMPARE(qem_test::await(std::move(third)), 1);
        QCOMPARE(sentCommands(), (QStringList{"ATI", "ATRV", "010D1", "ATDP", "ATDPN"}));
    }
};

QEM_TEST_MAIN(TestObdSession)
#include "test_obd_session.moc"
