// Adapter detection against simulated adapters, each behind its own pty and
// listed as a port by the test build of libserialport.

#include "await.h"
#include "core/journals.h"
#include "core/texts.h"
#include "fake_ports.h"
#include "link/adapter_discovery.h"
#include "link/obd_error.h"
#include "sim_process.h"
#include "test_files.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QTimer>

using namespace std::chrono_literals;
using json = nlohmann::ordered_json;

Q_DECLARE_METATYPE(std::optional<QString>)

// Readable failure messages for QCOMPARE (found through argument-dependent lookup).
char* toString(const AdapterInfo& info) {
    return QTest::toString(QStringLiteral("%1 at %2 baud: %3").arg(info.port).arg(info.baud).arg(info.name));
}

char* toString(const std::optional<AdapterInfo>& info) {
    return info ? toString(*info) : qstrdup("nothing");
}

namespace {

const QString kHeader = QStringLiteral("QEM Zoro — détection de l'adaptateur");

DetectionTimings fastTimings() {
    DetectionTimings t;
    t.overall = 5000ms;
    t.writeTimeout = 300ms;
    t.wakePause = 50ms;
    t.answerWindow = 300ms;
    t.readSlice = 50ms;
    return t;
}

// The adapter's answer as journaled: echo and line feeds on, as after power-on.
QString ati(const QString& identity) {
    return QStringLiteral("ATI\\r\\n%1\\r\\n\\r\\n>").arg(identity);
}

} // namespace

class TestAdapterDetection : public QObject {
    Q_OBJECT

    qem_test::FakePorts m_ports;
    std::vector<std::unique_ptr<qem_test::SimProcess>> m_sims;
    std::optional<QString> m_journal;

    // Starts one simulator per argument list; simPath(i) is the terminal of the i-th.
    void startSims(const QList<QStringList>& simArgs) {
        for (const QStringList& args : simArgs) {
            auto sim = std::make_unique<qem_test::SimProcess>(QStringLiteral(ELM327_SIM_PATH));
            QVERIFY2(sim->start(QString(), args), qPrintable(sim->errorString()));
            m_sims.push_back(std::move(sim));
        }
    }

    QString simPath(size_t index) const { return m_sims.at(index)->slavePath(); }

    std::optional<AdapterInfo> detect(std::optional<QString> preferred = std::nullopt,
                                      DetectionTimings timings = fastTimings()) {
        return qem_test::await(detectAdapter(std::move(preferred), m_journal, timings));
    }

private slots:
    void init() {
        applyLanguage(QStringLiteral("fr"));
        m_journal = startJournal(QLatin1String(kDetectionJournal), kHeader);
        QVERIFY(m_journal);
        m_ports.setPorts(json::array());
        m_ports.resetLog();
    }

    void cleanup() {
        m_sims.clear();
        QCOMPARE(m_ports.openCount(), 0);
        QCOMPARE(m_ports.liveAllocations(), 0);
    }

    void findsTheAdapterAmongSilentPorts_data() {
        QTest::addColumn<QStringList>("simArgs");
        QTest::addColumn<int>("baud");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("answer"); // as journaled

        QTest::newRow("echo on") << QStringList{} << 115200 << "ELM327 v1.5" << ati("ELM327 v1.5");
        QTest::newRow("bare OBDII") << QStringList{"--identity", "OBDII"} << 115200 << "OBDII"
                                    << ati("OBDII");
        QTest::newRow("found at 38400")
            << QStringList{"--baud", "38400"} << 38400 << "ELM327 v1.5" << ati("ELM327 v1.5");
        QTest::newRow("noise at 115200, found at 38400")
            << QStringList{"--baud", "38400", "--wrong-baud", "garbage"} << 38400 << "ELM327 v1.5"
            << ati("ELM327 v1.5");
    }

    void findsTheAdapterAmongSilentPorts() {
        QFETCH(QStringList, simArgs);
        QFETCH(int, baud);
        QFETCH(QString, name);
        QFETCH(QString, answer);
        // COM5 also answers: detection stops at the first adapter.
        startSims({{"--silent"}, simArgs, {}});
        if (QTest::currentTestFailed())
            return;
        m_ports.setPorts(
            json::array({qem_test::FakePorts::usbPort("COM3", simPath(0), "USB Serial Port (COM3)"),
                         qem_test::FakePorts::usbPort("COM4", simPath(1), "USB Serial Port (COM4)"),
                         qem_test::FakePorts::usbPort("COM5", simPath(2), "USB Serial Port (COM5)")}));

        QCOMPARE(detect(), std::optional(AdapterInfo{"COM4", baud, name}));

        QStringList opened{"COM3", "COM3", "COM4"};
        if (baud == 38400)
            opened << "COM4";
        QCOMPARE(m_ports.openedNames(), opened);
        const QStringList texts = qem_test::journalTexts(QLatin1String(kDetectionJournal));
        QCOMPARE(texts.first(), QStringLiteral("ports à tester : COM3, COM4, COM5"));
        QCOMPARE(texts.count(QStringLiteral("COM3 : réponse []")), 2);
        QCOMPARE(texts.last(), QStringLiteral("COM4 : réponse [%1]").arg(answer));
        QCOMPARE(texts.at(texts.size() - 2), QStringLiteral("COM4 : ouverture à %1 bauds").arg(baud));
        // Waking an adapter never repeats its last command (a clear, maybe).
        QVERIFY2(!qem_test::FakePorts::hasLoneCr(m_ports.written()), m_ports.written().constData());
    }

    void excludedPortsAreNeverOpened_data() {
        QTest::addColumn<std::optional<QString>>("preferred");
        QTest::addColumn<QString>("tested");
        QTest::addColumn<QStringList>("opened");

        QTest::newRow("by rank") << std::optional<QString>() << "COM5, COM4" << QStringList{"COM5"};
        QTest::newRow("preferred port first")
            << std::optional<QString>("COM4") << "COM4, COM5" << QStringList{"COM4", "COM4", "COM5"};
        QTest::newRow("excluded preferred port ignored")
            << std::optional<QString>("COM1") << "COM5, COM4" << QStringList{"COM5"};
        QTest::newRow("unlisted preferred port ignored")
            << std::optional<QString>("COM9") << "COM5, COM4" << QStringList{"COM5"};
    }

    void excludedPortsAreNeverOpened() {
        QFETCH(std::optional<QString>, preferred);
        QFETCH(QString, tested);
        QFETCH(QStringList, opened);
        startSims({{}, {"--silent"}});
        if (QTest::currentTestFailed())
            return;
        // The excluded ports lead to the adapter too: opening one would find it there.
        const QString adapter = simPath(0);
        m_ports.setPorts(json::array({
            qem_test::FakePorts::usbPort("COM1", adapter, "Modem HP (COM1)"),
            qem_test::FakePorts::usbPort("COM2", adapter,
                                         "Intel(R) Active Management Technology - SOL (COM2)"),
            qem_test::FakePorts::usbPort("COM3", adapter, "Imprimante série (COM3)"),
            qem_test::FakePorts::usbPort("COM4", simPath(1), "Standard Serial over Bluetooth link (COM4)"),
            qem_test::FakePorts::usbPort("COM5", adapter, "USB Serial Port (COM5)"),
        }));

        QCOMPARE(detect(preferred), std::optional(AdapterInfo{"COM5", 115200, "ELM327 v1.5"}));
        QCOMPARE(m_ports.openedNames(), opened);
        QCOMPARE(qem_test::journalTexts(QLatin1String(kDetectionJournal)).first(),
                 QStringLiteral("ports à tester : ") + tested);
    }

    void portThatCannotOpenIsSkipped_data() {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("busy") << QByteArray(R"({"busy": true})") << "Device or resource busy";
        QTest::newRow("missing device") << QByteArray(R"({"path": null})") << "No such file or directory";
    }

    void portThatCannotOpenIsSkipped() {
        QFETCH(QByteArray, fault);
        QFETCH(QString, reason);
        startSims({{}, {}});
        if (QTest::currentTestFailed())
            return;
        m_ports.setPorts(
            json::array({qem_test::FakePorts::usbPort("COM3", simPath(0), "USB Serial Port (COM3)", fault),
                         qem_test::FakePorts::usbPort("COM4", simPath(1), "USB Serial Port (COM4)")}));

        QCOMPARE(detect(), std::optional(AdapterInfo{"COM4", 115200, "ELM327 v1.5"}));
        // The other rate would meet the same refusal: COM3 is tried once.
        QCOMPARE(qem_test::journalTexts(QLatin1String(kDetectionJournal)),
                 (QStringList{
                     QStringLiteral("ports à tester : COM3, COM4"),
                     QStringLiteral("COM3 : ouverture à 115200 bauds"),
                     QStringLiteral("COM3 : ouverture impossible (%1)").arg(reason),
                     QStringLiteral("COM4 : ouverture à 115200 bauds"),
                     QStringLiteral("COM4 : réponse [%1]").arg(ati("ELM327 v1.5")),
                 }));
        QCOMPARE(m_ports.openedNames(), QStringList{"COM4"});
    }

    void nothingFoundIsJournaled_data() {
        QTest::addColumn<QStringList>("secondSim");
        QTest::addColumn<QString>("secondAnswer");
        QTest::newRow("silent ports") << QStringList{"--silent"} << QString();
        QTest::newRow("answer without an adapter name")
            << QStringList{"--baud", "any", "--identity", "Generic Serial v2"} << ati("Generic Serial v2");
    }

    void nothingFoundIsJournaled() {
        QFETCH(QStringList, secondSim);
        QFETCH(QString, secondAnswer);
        startSims({{"--silent"}, secondSim});
        if (QTest::currentTestFailed())
            return;
        m_ports.setPorts(
            json::array({qem_test::FakePorts::usbPort("COM3", simPath(0), "USB Serial Port (COM3)"),
                         qem_test::FakePorts::usbPort("COM4", simPath(1), "USB Serial Port (COM4)")}));

        QCOMPARE(detect(), std::optional<AdapterInfo>());

        QCOMPARE(readJournal(QLatin1String(kDetectionJournal)).section(u'\n', 0, 0), kHeader);
        QCOMPARE(qem_test::journalTexts(QLatin1String(kDetectionJournal)),
                 (QStringList{
                     QStringLiteral("ports à tester : COM3, COM4"),
                     QStringLiteral("COM3 : ouverture à 115200 bauds"),
                     QStringLiteral("COM3 : réponse []"),
                     QStringLiteral("COM3 : ouverture à 38400 bauds"),
                     QStringLiteral("COM3 : réponse []"),
                     QStringLiteral("COM4 : ouverture à 115200 bauds"),
                     QStringLiteral("COM4 : réponse [%1]").arg(secondAnswer),
                     QStringLiteral("COM4 : ouverture à 38400 bauds"),
                     QStringLiteral("COM4 : réponse [%1]").arg(secondAnswer),
                     QStringLiteral("aucun adaptateur trouvé"),
                 }));
        QCOMPARE(m_ports.openedNames(), (QStringList{"COM3", "COM3", "COM4", "COM4"}));
    }

    void noCandidateWritesNothing_data() {
        QTest::addColumn<QStringList>("descriptions");
        QTest::newRow("no ports") << QStringList{};
        QTest::newRow("only excluded ports") << QStringList{"Conexant USB Modem", "USB Printer Port"};
    }

    void noCandidateWritesNothing() {
        QFETCH(QStringList, descriptions);
        startSims({{}});
        if (QTest::currentTestFailed())
            return;
        json ports = json::array();
        for (const QString& description : descriptions)
            ports.push_back(qem_test::FakePorts::usbPort(QStringLiteral("COM%1").arg(ports.size() + 1),
                                                         simPath(0), qPrintable(description)));
        m_ports.setPorts(ports);

        QCOMPARE(detect(), std::optional<AdapterInfo>());
        QCOMPARE(readJournal(QLatin1String(kDetectionJournal)), kHeader + u'\n');
        QCOMPARE(m_ports.openedNames(), QStringList());
    }

    void timeLimitGivesNothingAndPortsGetClosed() {
        startSims({{"--silent"}, {"--silent"}});
        if (QTest::currentTestFailed())
            return;
        m_ports.setPorts(
            json::array({qem_test::FakePorts::usbPort("COM3", simPath(0), "USB Serial Port (COM3)"),
                         qem_test::FakePorts::usbPort("COM4", simPath(1), "USB Serial Port (COM4)")}));
        DetectionTimings timings = fastTimings();
        timings.answerWindow = 1000ms; // four probes: more than 4 s without the limit
        timings.overall = 300ms;

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(detect(std::nullopt, timings), std::optional<AdapterInfo>());
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed >= 250 && elapsed < 2000, qPrintable(QString::number(elapsed)));

        // The worker finishes its current probe, closes the port and goes no further.
        QTRY_COMPARE_WITH_TIMEOUT(m_ports.openCount(), 0, 5000);
        QCOMPARE(m_ports.openedNames(), QStringList{"COM3"});
        QVERIFY(!qem_test::journalTexts(QLatin1String(kDetectionJournal))
                     .contains(QStringLiteral("aucun adaptateur trouvé")));
    }

    void detectionAfterATimedOutOneWaitsForItsWorker() {
        startSims({{"--silent"}, {"--silent"}});
        if (QTest::currentTestFailed())
            return;
        m_ports.setPorts(
            json::array({qem_test::FakePorts::usbPort("COM3", simPath(0), "USB Serial Port (COM3)"),
                         qem_test::FakePorts::usbPort("COM4", simPath(1), "USB Serial Port (COM4)")}));
        // The limit passes while the worker still holds COM3 (waiting for the adapter to wake).
        DetectionTimings late = fastTimings();
        late.wakePause = 800ms;
        late.overall = 100ms;
        QCOMPARE(detect(std::nullopt, late), std::optional<AdapterInfo>());
        QCOMPARE(m_ports.openCount(), 1);

        // At once a new detection with a fresh journal: the old worker must neither
        // write into it nor hold a port the new one opens.
        m_journal = startJournal(QLatin1String(kDetectionJournal), kHeader);
        m_ports.resetLog();
        QCOMPARE(detect(), std::optional<AdapterInfo>());
        QCOMPARE(m_ports.peakOpenCount(), 1);
        const QStringList texts = qem_test::journalTexts(QLatin1String(kDetectionJournal));
        QCOMPARE(texts.first(), QStringLiteral("ports à tester : COM3, COM4"));
        QCOMPARE(texts.filter(QStringLiteral("COM3 : réponse")).size(), 2);
        QCOMPARE(texts.last(), QStringLiteral("aucun adaptateur trouvé"));
        QCOMPARE(m_ports.openedNames(), (QStringList{"COM3", "COM3", "COM4", "COM4"}));
    }

    void cancelledDetectionStopsAtItsNextStep() {
        startSims({{"--silent"}, {"--silent"}});
        if (QTest::currentTestFailed())
            return;
        m_ports.setPorts(
            json::array({qem_test::FakePorts::usbPort("COM3", simPath(0), "USB Serial Port (COM3)"),
                         qem_test::FakePorts::usbPort("COM4", simPath(1), "USB Serial Port (COM4)")}));
        DetectionTimings timings = fastTimings();
        timings.answerWindow = 1000ms; // four probes: more than 4 s if nothing stops them
        auto cancel = std::make_shared<std::atomic_bool>(false);
        QTimer::singleShot(200ms, [cancel] { cancel->store(true); });
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(qem_test::await(detectAdapter(std::nullopt, m_journal, timings, cancel)),
                 std::optional<AdapterInfo>());
        QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(m_ports.openCount(), 0);
        QCOMPARE(m_ports.openedNames(), QStringList{"COM3"});
    }

    void listingFailure_data() {
        QTest::addColumn<bool>("osError");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("failure"); // empty: an empty list instead

        QTest::newRow("system error") << true << "fr"
                                      << "Impossible de lister les ports série : port enumeration broke";
        QTest::newRow("system error, English") << true << "en"
                                               << "Unable to list the serial ports: port enumeration broke";
        QTest::newRow("no system error") << false << "fr" << QString();
    }

    void listingFailure() {
        QFETCH(bool, osError);
        QFETCH(QString, language);
        QFETCH(QString, failure);
        startSims({{}});
        if (QTest::currentTestFailed())
            return;
        m_ports.setPorts(
            json::array({qem_test::FakePorts::usbPort("COM3", simPath(0), "USB Serial Port (COM3)")}),
            {{"os_error", osError}, {"message", "port enumeration broke"}});
        applyLanguage(language);

        QString listed;
        try {
            QCOMPARE(listPorts().size(), 0);
        } catch (const ObdError& e) {
            listed = e.message();
        }
        QString detected;
        try {
            QCOMPARE(detect(), std::optional<AdapterInfo>());
        } catch (const ObdError& e) {
            detected = e.message();
        }
        QCOMPARE(listed, failure);
        QCOMPARE(detected, failure);
        QCOMPARE(readJournal(QLatin1String(kDetectionJournal)), kHeader + u'\n');
        QCOMPARE(m_ports.openedNames(), QStringList());
    }
};

QEM_TEST_MAIN(TestAdapterDetection)
#include "test_adapter_detection.moc"
