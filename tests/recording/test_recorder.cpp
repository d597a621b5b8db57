#include "await.h"
#include "connection/vehicle_connection.h"
#include "controller_timings.h"
#include "core/texts.h"
#include "json_compare.h"
#include "recorder_bench.h"
#include "recording/channel_info.h"
#include "recording/log_store.h"
#include "recording/recorder.h"
#include "shell/app_controller.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <cmath>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {

// Whether this process has a mount namespace of its own (root on Linux), so a
// test may mount a tiny file system without touching the machine's.
bool g_privateMounts = false;

std::vector<std::string> idsOf(const ordered_json& channels) {
    std::vector<std::string> ids;
    for (const ordered_json& channel : channels)
        ids.push_back(channel["id"].get<std::string>());
    return ids;
}

std::vector<std::string> stdIds(const QStringList& ids) {
    std::vector<std::string> out;
    for (const QString& id : ids)
        out.push_back(utf8(id));
    return out;
}

int nonNull(const ordered_json& list) {
    return int(std::count_if(list.begin(), list.end(), [](const ordered_json& v) { return !v.is_null(); }));
}

} // namespace

// The recorder: what a recording captures, on the demo car, with clocks the
// test moves; how it ends on a disconnection; and that no drive is lost to a
// disk that fails.
class TestRecorder : public QObject {
    Q_OBJECT

private slots:
    void init() {
        qem_test::clearDataFolder();
        applyLanguage(QStringLiteral("fr"));
        qunsetenv("QEM_LOG_KEY");
    }

    void fuelTrimsAreAlwaysRecorded_data() {
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<QStringList>("recorded");
        QTest::newRow("rpm alone") << QStringList{"rpm"}
                                   << QStringList{"rpm", "stft1", "ltft1", "stft2", "ltft2"};
        QTest::newRow("a trim listed keeps its place")
            << QStringList{"ltft2", "rpm"} << QStringList{"ltft2", "rpm", "stft1", "ltft1", "stft2"};
        QTest::newRow("listed twice, recorded once")
            << QStringList{"rpm", "rpm", "stft1"} << QStringList{"rpm", "stft1", "ltft1", "stft2", "ltft2"};
    }

    void fuelTrimsAreAlwaysRecorded() {
        QFETCH(QStringList, channels);
        LogProfile profile;
        profile.channels = channels;
        QTEST(recordedChannels(profile), "recorded");
    }

    void channelsAreDescribed_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("max");
        QTest::addColumn<int>("decimals");
        const SignalDef& rpm = signalDef(Sig::rpm);
        QTest::newRow("built-in, French") << "fr"
                                          << "rpm" << rpm.label.fr << "tr/min" << rpm.max << rpm.decimals;
        QTest::newRow("built-in, English unit") << "en"
                                                << "rpm" << rpm.label.en << "rpm" << rpm.max << rpm.decimals;
        QTest::newRow("misfires, French") << "fr"
                                          << "misfire_3"
                                          << "Ratés cylindre 3"
                                          << "ratés" << 50.0 << 0;
        QTest::newRow("misfires, English") << "en"
                                           << "misfire_3"
                                           << "Misfires cylinder 3"
                                           << "misfires" << 50.0 << 0;
        QTest::newRow("custom channel") << "fr"
                                        << "pression"
                                        << "Pression huile"
                                        << "kPa" << 700.0 << 2;
        QTest::newRow("unknown") << "fr"
                                 << "mystere"
                                 << "mystere"
                                 << "" << 100.0 << 1;
    }

    void channelsAreDescribed() {
        QFETCH(QString, language);
        QFETCH(QString, id);
        applyLanguage(language);
        LogProfile profile;
        Channel custom;
        custom.id = QStringLiteral("pression");
        custom.label = QStringLiteral("Pression huile");
        custom.unit = QStringLiteral("kPa");
        custom.max = 700;
        custom.decimals = 2;
        profile.custom << custom;
        const ChannelInfo info = channelInfo(id, profile);
        QCOMPARE(info.id, id);
        QTEST(info.label, "label");
        QTEST(info.unit, "unit");
        QTEST(info.max, "max");
        QTEST(info.decimals, "decimals");
    }

    void aDemoDriveIsRecordedWithCodesChannelsAndMarkers() {
        qem_test::RecorderBench bench;
        bench.settings.change([](Settings& s) {
            s.clientName = QStringLiteral("Léa");
            s.clientPhone = QStringLiteral("0600000000");
        });
        qem_test::await(bench.connection.startDemo());
        qem_test::await(bench.recorder.startRecording(bench.profile("bilan")));
        QVERIFY(bench.recorder.isRecording());
        QVERIFY(bench.profiles.recording().isRecording());
        QVERIFY(!bench.profiles.selectProfile(QStringLiteral("temp")));
        // Long enough for the demo's misfire counters (once per simulated second).
        bench.sampleFor(12);
        bench.recorder.addMarker();
        bench.sampleFor(12);
        bench.recorder.addMarker();
        bench.recorder.addMarker(QStringLiteral("Signalé par le client"));
        bench.sampleFor(6);
        QCOMPARE(bench.recorder.sampleCount(), 30);
        const std::optional<LogInfo> info = qem_test::await(bench.recorder.stopRecording());
        QVERIFY(info);
        QVERIFY(!bench.recorder.isRecording());
        QVERIFY(!bench.profiles.recording().isRecording());
        QCOMPARE(bench.logs.logs(), QList<LogInfo>{*info});
        QCOMPARE(QFileInfo(info->path).fileName(),
                 QStringLiteral("QEM_1QEME85DEMO000085_20260305_140709.qemlog"));
        QVERIFY(QFileInfo::exists(info->path + ".bilan.json"));

        const ordered_json log = qem_test::RecorderBench::readPlainLog(*info);
        QEM_COMPARE_JSON(log["createdAt"], ordered_json("2026-03-05T14:07:09.250"));
        QEM_COMPARE_JSON(log["durationS"], ordered_json(3.0));
        QCOMPARE(log["client"].dump(), std::string(R"({"name":"Léa","phone":"0600000000","email":""})"));
        QEM_COMPARE_JSON(log["profile"]["id"], ordered_json("bilan"));
        QCOMPARE(idsOf(log["channels"]), stdIds(recordedChannels(bench.profile("bilan"))));
        QEM_COMPARE_JSON(log["t"][0], ordered_json(0.0));
        QEM_COMPARE_JSON(log["t"][29], ordered_json(2.9));
        for (const auto& [id, values] : log["data"].items()) {
            QCOMPARE(values.size(), std::size_t(30));
            // Every channel, custom ones and misfire counters included, got values from the demo.
            QVERIFY2(nonNull(values) > 0, id.c_str());
        }
        QCOMPARE(nonNull(log["data"]["rpm"]), 30);
        QCOMPARE(log["events"].dump(),
                 std::string(R"([{"t":1.2,"text":"Marqueur 1"},{"t":2.4,"text":"Marqueur 2"},)"
                             R"({"t":2.4,"text":"Signalé par le client"}])"));
        // The codes at both ends, and the freeze frame read because codes were stored.
        QEM_COMPARE_JSON(log["dtcStart"]["stored"][0]["code"], ordered_json("P0174"));
        QEM_COMPARE_JSON(log["dtcStart"]["pending"][0]["code"], ordered_json("P0307"));
        QEM_COMPARE_JSON(log["dtcStart"]["mil"], ordered_json(true));
        QEM_COMPARE_JSON(log["dtcEnd"]["stored"][0]["code"], ordered_json("P0174"));
        QEM_COMPARE_JSON(log["freezeFrame"]["dtc"], ordered_json("P0174"));
        QEM_COMPARE_JSON(log["freezeFrame"]["values"]["rpm"], ordered_json(2140.0));
        QEM_COMPARE_JSON(log["misfireEnd"]["7"]["average"], ordered_json(12));
        QCOMPARE(log["misfireEnd"].size(), std::size_t(8));
        const ordered_json& vehicle = log["vehicle"];
        QEM_COMPARE_JSON(vehicle["vin"], ordered_json("1QEME85DEMO000085"));
        QVERIFY(!vehicle.contains("vehicle"));
        QCOMPARE(vehicle["calibration"].size(), std::size_t(2));
        QEM_COMPARE_JSON(vehicle["adapter"], ordered_json("Simulateur QEM"));
        QEM_COMPARE_JSON(vehicle["protocol"], ordered_json("Démo"));
        QEM_COMPARE_JSON(vehicle["demo"], ordered_json(true));
        // The current codes are those the recording read.
        QCOMPARE(bench.codes.lastScan()->stored.size(), 1);

        QCOMPARE(bench.events("enregistrement_debut").front().dump(),
                 std::string(R"({"profil":"bilan","vin":"1QEME85DEMO000085"})"));
        QCOMPARE(bench.events("enregistrement_fin").front().dump(), R"({"duree_s":3,"profil":")" +
                                                                        utf8(bench.profile("bilan").name) +
                                                                        R"(","vin":"1QEME85DEMO000085"})");
    }

    void sampleTimesFollowTheMonotonicClockNotTheWallClock() {
        qem_test::RecorderBench bench;
        qem_test::await(bench.connection.startDemo());
        qem_test::await(bench.recorder.startRecording(bench.profile("e85")));
        // Ticks 40 ms apart: a sample at most every 100 ms.
        bench.sampleFor(7, 40ms);
        QCOMPARE(bench.recorder.series().t, (std::vector<double>{0, 0.12, 0.24}));
        // Summer time ends: the wall clock goes back an hour; sampling goes on.
        bench.clocks->wall -= 1h;
        bench.sampleFor(6, 40ms);
        QCOMPARE(bench.recorder.series().t, (std::vector<double>{0, 0.12, 0.24, 0.36, 0.48}));
        bench.clocks->advance(59960ms - 520ms);
        const std::optional<LogInfo> info = qem_test::await(bench.recorder.stopRecording());
        QVERIFY(info);
        QCOMPARE(info->durationS, 59.96);
        QEM_COMPARE_JSON(bench.events("enregistrement_fin").front()["duree_s"], ordered_json(60));
        // Dated by the wall clock at the start only.
        QEM_COMPARE_JSON(qem_test::RecorderBench::readPlainLog(*info)["createdAt"],
                         ordered_json("2026-03-05T14:07:09.250"));
    }

    void startNeedsACarOrTheDemo_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("off") << int(LinkStatus::off);
        QTest::newRow("connecting") << int(LinkStatus::connecting);
        QTest::newRow("error") << int(LinkStatus::error);
    }

    void startNeedsACarOrTheDemo() {
        QFETCH(int, status);
        qem_test::RecorderBench bench;
        bench.connection.setStatus(LinkStatus(status), QStringLiteral("…"));
        qem_test::await(bench.recorder.startRecording());
        QVERIFY(!bench.recorder.isRecording());
        QVERIFY(!bench.recorder.isBusy());
        QVERIFY(bench.events("enregistrement_debut").empty());
        QCOMPARE(qem_test::await(bench.recorder.stopRecording()), std::nullopt);
    }

    void aSecondStartOrAStopDuringTheStartDoNothing() {
        qem_test::RecorderBench bench;
        qem_test::await(bench.connection.startDemo());
        qem_test::Started first(bench.recorder.startRecording());
        QVERIFY(bench.recorder.isBusy());
        qem_test::await(bench.recorder.startRecording(bench.profile("temp")));
        QCOMPARE(qem_test::await(bench.recorder.stopRecording()), std::nullopt);
        QTRY_VERIFY(first.done());
        QCOMPARE(bench.recorder.profile()->id, bench.profiles.selectedProfile().id);
        QCOMPARE(bench.events("enregistrement_debut").size(), std::size_t(1));
    }

    void noStoredCodeMeansNoFreezeFrame() {
        qem_test::RecorderBench bench;
        qem_test::await(bench.connection.startDemo());
        QVERIFY(qem_test::await(bench.codes.clear()));
        qem_test::await(bench.recorder.startRecording());
        bench.sampleFor(2);
        const ordered_json log =
            qem_test::RecorderBench::readPlainLog(*qem_test::await(bench.recorder.stopRecording()));
        QEM_COMPARE_JSON(log["dtcStart"]["stored"], ordered_json::array());
        QEM_COMPARE_JSON(log["freezeFrame"], ordered_json(nullptr));
        QEM_COMPARE_JSON(log["dtcEnd"]["stored"], ordered_json::array());
    }

    void unsupportedSignalsAndALostLinkGiveEmptySamples() {
        qem_test::RecorderBench bench;
        qem_test::await(bench.connection.startDemo());
        qem_test::await(bench.recorder.startRecording(bench.profile("e85")));
        std::set<Sig> withoutEthanol = allSignals();
        withoutEthanol.erase(Sig::eth);
        bench.live.setSupported(withoutEthanol);
        bench.sampleFor(3);
        // The link is lost: the values left in the live state were not measured now.
        bench.connection.setStatus(LinkStatus::error, QStringLiteral("Liaison perdue : plus de réponse"));
        bench.sampleFor(2);
        const ordered_json log =
            qem_test::RecorderBench::readPlainLog(*qem_test::await(bench.recorder.stopRecording()));
        QCOMPARE(log["data"]["eth"].dump(), std::string("[null,null,null,null,null]"));
        QCOMPARE(nonNull(log["data"]["rpm"]), 3);
        QVERIFY(log["data"]["rpm"][3].is_null() && log["data"]["rpm"][4].is_null());
        // No code reading on a lost link: it would only wait out its time-outs.
        QEM_COMPARE_JSON(log["dtcEnd"], ordered_json(nullptr));
        QEM_COMPARE_JSON(log["vehicle"]["demo"], ordered_json(false));
    }

    void aDisconnectionEndsTheRecordingAndSavesItsLogFirst_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("disconnect") << "disconnect";
        QTest::newRow("a new demo start") << "demo";
    }

    void aDisconnectionEndsTheRecordingAndSavesItsLogFirst() {
        QFETCH(QString, how);
        qem_test::RecorderBench bench;
        qem_test::await(bench.connection.startDemo());
        qem_test::await(bench.recorder.startRecording());
        bench.sampleFor(3);
        if (how == "disconnect")
            qem_test::await(bench.connection.disconnect());
        else
            qem_test::await(bench.connection.startDemo());
        QVERIFY(!bench.recorder.isRecording());
        QCOMPARE(bench.logs.logs().size(), 1);
        const ordered_json log = qem_test::RecorderBench::readPlainLog(bench.logs.logs().front());
        // The end codes were read before the link closed.
        QEM_COMPARE_JSON(log["dtcEnd"]["stored"][0]["code"], ordered_json("P0174"));
        QEM_COMPARE_JSON(log["vehicle"]["demo"], ordered_json(true));
        QCOMPARE(bench.connection.status(), how == "disconnect" ? LinkStatus::off : LinkStatus::demo);
    }

    void aFailedWriteKeepsTheDriveUntilItCanBeSaved_data() {
        QTest::addColumn<bool>("elsewhere");
        QTest::newRow("retried once the folder is back") << false;
        QTest::newRow("saved into another folder") << true;
    }

    void aFailedWriteKeepsTheDriveUntilItCanBeSaved() {
        QFETCH(bool, elsewhere);
        qem_test::RecorderBench bench;
        qem_test::await(bench.connection.startDemo());
        qem_test::await(bench.recorder.startRecording());
        bench.sampleFor(4);
        // The Logs folder is gone and a file stands in its place.
        qem_test::writeFile(qem_test::dataFilePath("Logs"), "not a folder");
        const QString failure = qem_test::failureOf<LogWriteError>(bench.recorder.stopRecording());
        QVERIFY2(failure.contains("L'enregistrement est gardé"), qPrintable(failure));
        QVERIFY(!bench.recorder.isRecording());
        QVERIFY(!bench.recorder.isBusy());
        QCOMPARE(bench.recorder.unsavedCount(), 1);
        QCOMPARE(bench.recorder.saveFailure(), std::optional(failure));
        QVERIFY(bench.events("enregistrement_fin").empty());
        // Still failing: the drive stays.
        QVERIFY_THROWS_EXCEPTION(LogWriteError, qem_test::await(bench.recorder.saveUnsaved()));
        QCOMPARE(bench.recorder.unsavedCount(), 1);

        QList<LogInfo> saved;
        if (elsewhere) {
            const QString other = qem_test::dataFolderPath() + "-usb";
            QVERIFY(QDir().mkpath(other));
            saved = qem_test::await(bench.recorder.saveUnsaved(other));
            QVERIFY(saved.front().path.startsWith(QDir::toNativeSeparators(other)));
        } else {
            QVERIFY(QFile::remove(qem_test::dataFilePath("Logs")));
            saved = qem_test::await(bench.recorder.saveUnsaved());
            QCOMPARE(bench.logs.logs(), saved);
        }
        QCOMPARE(saved.size(), 1);
        QCOMPARE(bench.recorder.unsavedCount(), 0);
        QCOMPARE(bench.recorder.saveFailure(), std::nullopt);
        const ordered_json log = qem_test::RecorderBench::readPlainLog(saved.front());
        QCOMPARE(log["t"].size(), std::size_t(4));
        QEM_COMPARE_JSON(log["dtcEnd"]["stored"][0]["code"], ordered_json("P0174"));
        QCOMPARE(bench.events("enregistrement_fin").size(), std::size_t(1));
    }

    void aDisconnectionThatCannotSaveTellsAndKeepsTheDrive() {
        qem_test::RecorderBench bench;
        QSignalSpy notices(&bench.recorder, &Recorder::notice);
        qem_test::await(bench.connection.startDemo());
        qem_test::await(bench.recorder.startRecording());
        bench.sampleFor(2);
        qem_test::writeFile(qem_test::dataFilePath("Logs"), "not a folder");
        qem_test::await(bench.connection.disconnect());
        QCOMPARE(bench.connection.status(), LinkStatus::off);
        QCOMPARE(bench.recorder.unsavedCount(), 1);
        QCOMPARE(notices.count(), 1);
        QVERIFY(notices.front().front().toString().contains("L'enregistrement est gardé"));
    }

    void aFullDiskKeepsTheDrive() {
#ifdef Q_OS_LINUX
        if (!g_privateMounts)
            QSKIP("needs a mount namespace of its own (root): a full disk is a 64 KiB tmpfs");
        qem_test::RecorderBench bench;
        const QString logs = LogStore::folder();
        QVERIFY(mount("tmpfs", QFile::encodeName(logs).constData(), "tmpfs", 0, "size=64k") == 0);
        // Unmounted whatever happens, so the test's home can be removed.
        struct Unmount {
            QByteArray path;
            ~Unmount() { umount2(path.constData(), MNT_DETACH); }
        } unmount{QFile::encodeName(logs)};
        // Filled to the last byte.
        const int filler = ::open(QFile::encodeName(logs + "/filler").constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(filler >= 0);
        const QByteArray block(4096, 'x');
        while (::write(filler, block.constData(), size_t(block.size())) > 0) {
        }
        ::close(filler);

        qem_test::await(bench.connection.startDemo());
        qem_test::await(bench.recorder.startRecording());
        bench.sampleFor(20);
        const QString failure = qem_test::failureOf<LogWriteError>(bench.recorder.stopRecording());
        // The log is named as the user will know it, never by its hidden writing name.
        QVERIFY2(failure.contains(QDir::toNativeSeparators(logs) + "/QEM_") && !failure.contains(".part"),
                 qPrintable(failure));
        QCOMPARE(QDir(logs).entryList(QDir::Files | QDir::Hidden), QStringList{"filler"});
        QCOMPARE(bench.recorder.unsavedCount(), 1);

        // Room again: the drive is saved whole.
        QVERIFY(umount2(QFile::encodeName(logs).constData(), MNT_DETACH) == 0);
        QCOMPARE(QDir(logs).entryList(QDir::Files | QDir::Hidden), QStringList());
        const QList<LogInfo> saved = qem_test::await(bench.recorder.saveUnsaved());
        QCOMPARE(qem_test::RecorderBench::readPlainLog(saved.front())["t"].size(), std::size_t(20));
#else
        QSKIP("mount namespaces are Linux's");
#endif
    }

    void closingDuringAStopSavesTheDriveOnce() {
        qem_test::RecorderBench bench;
        qem_test::await(bench.connection.startDemo());
        qem_test::await(bench.recorder.startRecording());
        bench.sampleFor(3);
        // The stop reads the end codes; the window closes meanwhile.
        QCoro::Task<std::optional<LogInfo>> stopping = bench.recorder.stopRecording();
        QVERIFY(bench.recorder.isBusy());
        bench.recorder.saveNow();
        QVERIFY(!bench.recorder.isRecording());
        QCOMPARE(bench.logs.logs().size(), 1);
        QCOMPARE(qem_test::await(std::move(stopping)), std::nullopt);
        QVERIFY(!bench.recorder.isBusy());
        QCOMPARE(bench.logs.logs().size(), 1);
        QCOMPARE(bench.recorder.unsavedCount(), 0);
        QCOMPARE(bench.events("enregistrement_fin").size(), std::size_t(1));
    }

    void theControllerSamplesOnItsTickAndSavesARecordingWhenItCloses() {
        {
            AppController controller(qem_test::shortControllerTimings());
            qem_test::await(controller.waitInitialised());
            QVERIFY(controller.logs().key()); // the development key of the asset
            qem_test::await(controller.connection().startDemo());
            qem_test::await(controller.recorder().startRecording());
            QVERIFY(controller.recorder().isRecording());
            QTRY_VERIFY(controller.recorder().sampleCount() >= 4);
            const std::vector<double>& t = controller.recorder().series().t;
            // Times are whole milliseconds over 1000: compare them as milliseconds, since 0.3 - 0.2 < 0.1 in
            // doubles.
            for (std::size_t i = 1; i < t.size(); ++i)
                QVERIFY2(std::lround(t[i] * 1000) - std::lround(t[i - 1] * 1000) >= 100,
                         qPrintable(QString("%1 then %2").arg(t[i - 1]).arg(t[i])));
            controller.recorder().addMarker();
        }
        // The window closed during the recording: the log was written on the way out.
        const QList<LogInfo> logs = listLogs(qem_test::dataFilePath("Logs"));
        QCOMPARE(logs.size(), 1);
        QVERIFY(logs.front().encrypted);
        QCOMPARE(logs.front().dtcCount, 0); // no end reading on the way out
        AppController again;
        qem_test::await(again.waitInitialised());
        QCOMPARE(again.logs().logs(), logs);
    }
};

#ifdef Q_OS_LINUX
int main(int argc, char** argv) {
    // Before any thread exists, so that every thread of the test shares the namespace.
    g_privateMounts = geteuid() == 0 && unshare(CLONE_NEWNS) == 0 &&
                      mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    qem_test::IsolatedHome home;
    QCoreApplication app(argc, argv);
    TestRecorder test;
    return QTest::qExec(&test, argc, argv);
}
#else
QEM_TEST_MAIN(TestRecorder)
#endif
#include "test_recorder.moc"
