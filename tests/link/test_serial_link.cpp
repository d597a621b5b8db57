#include "await.h"
#include "core/journals.h"
#include "core/texts.h"
#include "fake_ports.h"
#include "link/obd_error.h"
#include "link/serial_link.h"
#include "sim_process.h"
#include "test_files.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

Q_DECLARE_METATYPE(std::optional<int>)

namespace {

SerialLink::Timings fastTimings() {
    SerialLink::Timings t;
    t.probeWake = 20ms;
    t.probeTimeout = 300ms;
    t.baudPause = 5ms;
    return t;
}

} // namespace

class TestSerialLink : public QObject {
    Q_OBJECT

    qem_test::FakePorts m_ports;
    std::unique_ptr<qem_test::SimProcess> m_sim;
    std::optional<QString> m_journal;

    // Starts the simulator and lists it as COM5, a USB adapter; `changes` sets
    // port keys (null removes one).
    void startSim(const QStringList& args, const QByteArray& changes = "{}") {
        m_sim = std::make_unique<qem_test::SimProcess>(QStringLiteral(ELM327_SIM_PATH));
        QVERIFY2(m_sim->start(QString(), args), qPrintable(m_sim->errorString()));
        m_ports.setPorts(json::array({qem_test::FakePorts::usbPort(QStringLiteral("COM5"), m_sim->slavePath(),
                                                                   "USB Serial Port", changes)}));
    }

    std::unique_ptr<SerialLink> connectedLink(std::optional<int> preferred = std::nullopt) {
        auto link = std::make_unique<SerialLink>(QStringLiteral("COM5"), preferred, fastTimings());
        link->setJournal(m_journal);
        qem_test::await(link->connect());
        return link;
    }

private slots:
    void init() {
        applyLanguage(QStringLiteral("fr"));
        m_journal =
            startJournal(QLatin1String(kConnectionJournal), QStringLiteral("QEM Zoro — connexion COM5"));
        QVERIFY(m_journal);
        m_ports.resetLog();
    }

    void cleanup() {
        m_sim.reset();
        QCOMPARE(m_ports.openCount(), 0);
        QCOMPARE(m_ports.liveAllocations(), 0);
    }

    void connectTriesRatesInOrder_data() {
        QTest::addColumn<int>("adapterBaud");
        QTest::addColumn<std::optional<int>>("preferred");
        QTest::addColumn<QList<int>>("opened");
        QTest::newRow("answers at 115200") << 115200 << std::optional<int>() << QList<int>{115200};
        QTest::newRow("answers at 38400") << 38400 << std::optional<int>() << QList<int>{115200, 38400};
        QTest::newRow("preferred rate first") << 38400 << std::optional(38400) << QList<int>{38400};
        QTest::newRow("slow adapter last")
            << 9600 << std::optional<int>() << QList<int>{115200, 38400, 500000, 230400, 57600, 9600};
    }

    void connectTriesRatesInOrder() {
        QFETCH(int, adapterBaud);
        QFETCH(std::optional<int>, preferred);
        QFETCH(QList<int>, opened);
        startSim({"--baud", QString::number(adapterBaud)});
        auto link = connectedLink(preferred);
        QVERIFY(link->isOpen());
        QCOMPARE(link->baud(), adapterBaud);
        QCOMPARE(link->hardwareDescription(), std::optional(QStringLiteral("USB 0403:6015 n° A12345")));

        const QStringList texts = qem_test::journalTexts(QLatin1String(kConnectionJournal));
        QList<int> openedBauds;
        static const QRegularExpression opening(
            QStringLiteral("^ouverture COM5 à (\\d+) bauds \\(USB Serial Port\\)$"));
        for (const QString& text : texts)
            if (const auto m = opening.match(text); m.hasMatch())
                openedBauds << m.captured(1).toInt();
        QCOMPARE(openedBauds, opened);
        QVERIFY(texts.contains(QStringLiteral("config %1 bauds OK").arg(adapterBaud)));
        QCOMPARE(texts.count(QStringLiteral("matériel : USB 0403:6015 n° A12345 (FTDI FT231X USB UART)")), 1);
        QVERIFY(texts.contains(QStringLiteral(">> ATI")));
        QCOMPARE(texts.last(), QStringLiteral("adaptateur trouvé à %1 bauds").arg(adapterBaud));
        // Waking the adapter at each rate never repeats its last command.
        QVERIFY2(!qem_test::FakePorts::hasLoneCr(m_ports.written()), m_ports.written().constData());
    }

    void silentAdapterIsReportedAfterEveryRate() {
        startSim({"--silent"});
        SerialLink link(QStringLiteral("COM5"), std::nullopt, fastTimings());
        link.setJournal(m_journal);
        try {
            qem_test::await(link.connect());
            QFAIL("connect succeeded");
        } catch (const ObdError& e) {
            QVERIFY2(
                e.message().startsWith(QStringLiteral("L'adaptateur sur COM5 ne répond pas.\n• Vérifiez")),
                qPrintable(e.message()));
        }
        QVERIFY(!link.isOpen());
        QCOMPARE(qem_test::journalTexts(QLatin1String(kConnectionJournal))
                     .filter(QStringLiteral("-- pas de réponse"))
                     .size(),
                 6);
    }

    void portThatCannotOpenEndsConnectAtOnce_data() {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("busy") << QByteArray(R"({"busy": true})") << "Device or resource busy";
        QTest::newRow("missing device")
            << QByteArray(R"({"path": "/dev/pts/none"})") << "No such file or directory";
    }

    void portThatCannotOpenEndsConnectAtOnce() {
        QFETCH(QByteArray, fault);
        QFETCH(QString, reason);
        startSim({}, fault);
        SerialLink link(QStringLiteral("COM5"), std::nullopt, fastTimings());
        link.setJournal(m_journal);
        try {
            qem_test::await(link.connect());
            QFAIL("connect succeeded");
        } catch (const ObdError& e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Impossible d'ouvrir COM5 : %1.\nFermez les autres logiciels qui "
                                    "utilisent l'adaptateur (OBDwiz, OBDLink, HP Tuners…).")
                         .arg(reason));
        }
        QCOMPARE(qem_test::journalTexts(QLatin1String(kConnectionJournal)),
                 (QStringList{QStringLiteral("ouverture COM5 à 115200 bauds (USB Serial Port)"),
                              QStringLiteral("échec ouverture : ") + reason}));
    }

    void repliesEndAtTheFirstPrompt_data() {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("reply");
        QTest::newRow("echo and line feeds on keep both")
            << QStringList{} << QStringList{"ATI"} << "ATI\r\nELM327 v1.5\r\n\r\n";
        QTest::newRow("echo and line feeds off")
            << QStringList{} << QStringList{"ATE0", "ATL0", "ATI"} << "ELM327 v1.5\r\r";
        QTest::newRow("reply in small chunks joined in order")
            << QStringList{"--chunked", "2", "--chunk-gap", "3"} << QStringList{"ATE0", "ATL0", "ATI"}
            << "ELM327 v1.5\r\r";
        QTest::newRow("second prompt in the chunk dropped")
            << QStringList{"--double-prompt"} << QStringList{"ATE0", "ATL0", "ATI", "ATRV"} << "12.4V\r\r";
        QTest::newRow("slow adapter")
            << QStringList{"--latency", "40"} << QStringList{"ATE0", "ATL0", "ATRV"} << "12.4V\r\r";
        QTest::newRow("noise bytes dropped")
            << QStringList{"--noise", "1"} << QStringList{"ATE0", "ATL0", "ATI"} << "ELM327 v1.5\r\r";
    }

    void repliesEndAtTheFirstPrompt() {
        QFETCH(QStringList, simArgs);
        QFETCH(QStringList, commands);
        QFETCH(QString, reply);
        startSim(simArgs);
        auto link = connectedLink();
        QString last;
        for (const QString& command : commands)
            last = qem_test::await(link->send(command));
        QCOMPARE(last, reply);
    }

    void timeoutNamesTheCommandAndLatePromptIsIgnored() {
        startSim({"--late-prompt", "250"});
        auto link = connectedLink();
        QCOMPARE(qem_test::failureOf<ObdError>(link->send(QStringLiteral("ATE0"), 100ms)),
                 QStringLiteral("Pas de réponse de l'adaptateur à « ATE0 »"));
        QCOMPARE(qem_test::journalTexts(QLatin1String(kConnectionJournal)).last(),
                 QStringLiteral("-- pas de réponse"));
        QTest::qWait(300); // the late prompt arrives while nothing waits for it
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(qem_test::failureOf<ObdError>(link->send(QStringLiteral("ATRV"), 100ms)),
                 QStringLiteral("No response from the adapter to “ATRV”"));
        QTest::qWait(300);
        QCOMPARE(qem_test::await(link->send(QStringLiteral("ATI"), 1000ms)),
                 QStringLiteral("ELM327 v1.5\r\n\r\n"));
    }

    // The reply of a command that timed out may still be coming: the next
    // command waits for its prompt, or brings the adapter back with ATI (which
    // stops a reply still under way), so no reply ever goes to the wrong command.
    void nextCommandsGetTheirOwnRepliesAfterATimeout_data() {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<bool>("askedAti");
        QTest::addColumn<bool>("stopped");
        QTest::newRow("late prompt while the link waits for it")
            << QStringList{"--late-prompt", "250", "--late-prompt-rate", "1"} << false << false;
        QTest::newRow("later prompt: ATI stops the reply")
            << QStringList{"--late-prompt", "700", "--late-prompt-rate", "1"} << true << true;
        QTest::newRow("no prompt at all") << QStringList{"--set", R"(unanswered=["010C1"])"} << true << false;
    }

    void nextCommandsGetTheirOwnRepliesAfterATimeout() {
        QFETCH(QStringList, simArgs);
        QFETCH(bool, askedAti);
        QFETCH(bool, stopped);
        startSim(QStringList{"--scenario", QStringLiteral(SIM_SCENARIOS_DIR "/flex_fuel_can11.json")} +
                 simArgs);
        auto link = connectedLink();
        for (const char* command : {"ATE0", "ATL0", "ATSP6"})
            qem_test::await(link->send(QLatin1String(command)));
        QCOMPARE(qem_test::failureOf<ObdError>(link->send(QStringLiteral("010C1"), 100ms)),
                 QStringLiteral("Pas de réponse de l'adaptateur à « 010C1 »"));
        QCOMPARE(qem_test::await(link->send(QStringLiteral("010D1"), 1000ms)),
                 QStringLiteral("41 0D 32\r\r"));
        QCOMPARE(qem_test::await(link->send(QStringLiteral("ATRV"), 1000ms)), QStringLiteral("12.4V\r\r"));

        const QStringList texts = qem_test::journalTexts(QLatin1String(kConnectionJournal));
        const qsizetype resync = texts.indexOf(QStringLiteral("-- resynchronisation"));
        QVERIFY(resync >= 0);
        const QStringList after = texts.mid(resync, texts.indexOf(QStringLiteral(">> 010D1")) - resync);
        QCOMPARE(after.contains(QStringLiteral(">> ATI")), askedAti);
        QCOMPARE(!after.filter(QStringLiteral("STOPPED")).isEmpty(), stopped);
    }

    void closeFailsTheCommandUnderWayAtOnce() {
        startSim({"--set", R"(unanswered=["ATRV"])"});
        auto link = connectedLink();
        auto underWay = link->send(QStringLiteral("ATRV"), 10s);
        auto queued = link->send(QStringLiteral("ATI"), 10s);
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(50ms, [&link] { link->close(); });
        QCOMPARE(qem_test::failureOf<ObdError>(std::move(underWay)), QStringLiteral("Port fermé"));
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(qem_test::failureOf<ObdError>(std::move(queued)), QStringLiteral("Port fermé"));
        QVERIFY(!link->isOpen());
    }

    // A Bluetooth port can take seconds to open: the window keeps running.
    void slowOpeningLeavesTheEventLoopRunning() {
        startSim({}, R"({"open_delay_ms": 800})");
        int ticks = 0;
        QTimer timer;
        timer.setInterval(20ms);
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start();
        auto link = connectedLink();
        timer.stop();
        QVERIFY(link->isOpen());
        // About 40 ticks while the port opens; a blocked loop would see one or two.
        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
    }

    void linkGoneWhileOpeningLetsGoOfThePort_data() {
        QTest::addColumn<bool>("destroyed");
        QTest::newRow("closed") << false;
        QTest::newRow("destroyed") << true;
    }

    void linkGoneWhileOpeningLetsGoOfThePort() {
        QFETCH(bool, destroyed);
        startSim({}, R"({"open_delay_ms": 400})");
        auto link = std::make_unique<SerialLink>(QStringLiteral("COM5"), std::nullopt, fastTimings());
        auto connecting = link->connect();
        QTest::qWait(150); // the worker is inside the opening
        if (destroyed)
            link.reset();
        else
            link->close();
        QCOMPARE(qem_test::failureOf<ObdError>(std::move(connecting)), QStringLiteral("Port fermé"));
        // Opened once, at the first rate, then closed and freed by the worker.
        QCOMPARE(m_ports.openedNames(), QStringList{QStringLiteral("COM5")});
        QCOMPARE(m_ports.openCount(), 0);
        QCOMPARE(m_ports.liveAllocations(), 0);
        if (link)
            QVERIFY(!link->isOpen());
    }

    void bluetoothPortIsTriedAtOneRate_data() {
        QTest::addColumn<int>("adapterBaud");
        QTest::addColumn<bool>("answers");
        QTest::newRow("adapter at the first rate") << 115200 << true;
        QTest::newRow("any other rate is not tried") << 38400 << false;
    }

    void bluetoothPortIsTriedAtOneRate() {
        QFETCH(int, adapterBaud);
        QFETCH(bool, answers);
        startSim({"--baud", QString::number(adapterBaud)},
                 R"({"transport": "bluetooth", "bt_address": "00:1D:A5:68:98:8B"})");
        SerialLink link(QStringLiteral("COM5"), std::nullopt, fastTimings());
        link.setJournal(m_journal);
        try {
            qem_test::await(link.connect());
            QVERIFY(answers);
        } catch (const ObdError& e) {
            QVERIFY2(!answers, qPrintable(e.message()));
            QVERIFY(e.message().startsWith(QStringLiteral("L'adaptateur sur COM5 ne répond pas.")));
        }
        QCOMPARE(m_ports.openedNames(), QStringList{QStringLiteral("COM5")});
        QVERIFY(qem_test::journalTexts(QLatin1String(kConnectionJournal))
                    .contains(QStringLiteral("Bluetooth : un seul débit essayé")));
    }

    void sendOnClosedPortFailsAtOnceAndQueueGoesOn() {
        startSim({});
        auto link = connectedLink();
        link->close();
        link->close(); // harmless twice
        auto first = link->send(QStringLiteral("ATI"));
        auto second = link->send(QStringLiteral("ATRV"));
        QCOMPARE(qem_test::failureOf<ObdError>(std::move(first)), QStringLiteral("Port fermé"));
        QCOMPARE(qem_test::failureOf<ObdError>(std::move(second)), QStringLiteral("Port fermé"));
    }

    void droppedLinkFailsThePendingCommand() {
        startSim({"--drop-after", "4"}); // the wake-up's and the probe's ATI, then two more
        auto link = connectedLink();
        qem_test::await(link->send(QStringLiteral("ATE0")));
        qem_test::await(link->send(QStringLiteral("ATRV")));
        const QString failure = qem_test::failureOf<LinkLostError>(link->send(QStringLiteral("ATI"), 1000ms));
        // The user reads the cause in plain words; the system's words go to the journal.
        QCOMPARE(failure,
                 QStringLiteral("Liaison perdue : l'adaptateur a été débranché ou son port ne répond plus."));
        QVERIFY(qem_test::journalTexts(QLatin1String(kConnectionJournal))
                    .last()
                    .startsWith(QStringLiteral("erreur lecture : ")));
        QVERIFY(link->isLost());
        // Further commands fail at once with the same cause, long before any time-out.
        applyLanguage(QStringLiteral("en"));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(qem_test::failureOf<LinkLostError>(link->send(QStringLiteral("ATI"), 60s)),
                 QStringLiteral("Connection lost: the adapter was unplugged or its port stopped working."));
        QVERIFY(clock.elapsed() < 30000);
        applyLanguage(QStringLiteral("fr"));
    }

    void hardwareDescriptionFromTransport_data() {
        QTest::addColumn<QByteArray>("port");
        QTest::addColumn<QString>("description");
        QTest::newRow("usb without serial")
            << QByteArray(R"({"vid": 6790, "pid": 29987, "serial": null, "manufacturer": null})")
            << "USB 1A86:7523";
        QTest::newRow("usb without ids")
            << QByteArray(R"({"vid": null, "pid": null, "serial": "X9"})") << "USB 0000:0000 n° X9";
        QTest::newRow("bluetooth") << QByteArray(
                                          R"({"transport": "bluetooth", "bt_address": "00:1D:A5:68:98:8B"})")
                                   << "BT 00:1D:A5:68:98:8B";
        QTest::newRow("native port") << QByteArray(R"({"transport": "native"})") << QString();
    }

    void hardwareDescriptionFromTransport() {
        QFETCH(QByteArray, port);
        QFETCH(QString, description);
        startSim({}, port);
        auto link = connectedLink();
        QCOMPARE(link->hardwareDescription().value_or(QString()), description);
    }
};

QEM_TEST_MAIN(TestSerialLink)
#include "test_serial_link.moc"
