#include "await.h"
#include "core/background_pool.h"
#include "core/file_move.h"
#include "core/texts.h"
#include "core/time_text.h"
#include "json_compare.h"
#include "log_fixtures.h"
#include "recording/log_envelope.h"
#include "recording/log_files.h"
#include "recording/log_store.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <atomic>
#include <latch>
#include <set>
#include <thread>

namespace {

QByteArray fileBytes(const QString& path) {
    return qem_test::readFile(path);
}

ordered_json parsed(const QByteArray& json) {
    return ordered_json::parse(json.begin(), json.end(), nullptr, false);
}

QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

QByteArray bigEndian(quint64 value) {
    QByteArray bytes;
    while (value) {
        bytes.prepend(char(value & 0xFF));
        value >>= 8;
    }
    return bytes;
}

QByteArray keyFile(const QByteArray& n, const QByteArray& e, const char* extra = "") {
    return QByteArray(R"({"n": ")") + n + R"(", "e": ")" + e + "\"" + extra + "}";
}

// Counts the recording lines logged, from any thread, once `storeGone` is set.
std::atomic<bool> storeGone = false;
std::atomic<int> linesAfterTheStore = 0;
QtMessageHandler previousHandler = nullptr;
void countLateLines(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (storeGone && context.category && QByteArray(context.category).startsWith("qem.rec"))
        ++linesAfterTheStore;
    previousHandler(type, context, message);
}

} // namespace

// The log files: names, the sealed and plain envelopes opened by independent
// readers, the listing, and the key asset's checks.
class TestLogFiles : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    qem_test::TestKeyPair m_key2048;

    QString folder() const { return m_dir.path(); }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_key2048 = qem_test::makeKeyPair(2048, QStringLiteral("qem"));
    }

    void init() {
        QVERIFY(QDir(folder()).removeRecursively());
        QVERIFY(QDir().mkpath(folder()));
    }

    void fileNamesTakeOnlyASafeVin_data() {
        QTest::addColumn<QString>("vin");
        QTest::addColumn<bool>("hasVin");
        QTest::addColumn<QString>("expected");
        const QString stamp = QStringLiteral("_20260305_140709");
        QTest::newRow("complete VIN") << "1QEME85DEMO000085" << true << "QEM_1QEME85DEMO000085" + stamp;
        QTest::newRow("no VIN") << "" << false << "QEM_vehicule" + stamp;
        QTest::newRow("empty VIN") << "" << true << "QEM_vehicule" + stamp;
        QTest::newRow("characters Windows refuses") << "1QEME85DEMO00:<>?" << true << "QEM_vehicule" + stamp;
        QTest::newRow("lower case") << "1qeme85demo000085" << true << "QEM_vehicule" + stamp;
        QTest::newRow("16 characters") << "1QEME85DEMO00008" << true << "QEM_vehicule" + stamp;
        QTest::newRow("path separators") << "..\\..\\WINDOWS\\X" << true << "QEM_vehicule" + stamp;
    }

    void fileNamesTakeOnlyASafeVin() {
        QFETCH(QString, vin);
        QFETCH(bool, hasVin);
        QFETCH(QString, expected);
        const std::optional<QString> given = hasVin ? std::optional(vin) : std::nullopt;
        const LogInfo info = writeLogFiles(
            logObject(qem_test::sampleDrive(5, "2026-03-05T14:07:09.123456", given)), std::nullopt, folder());
        QCOMPARE(fileName(info.path), expected + ".qemlog");
        QVERIFY(QFileInfo::exists(info.path + ".info"));
        QVERIFY(QFileInfo::exists(info.path + ".bilan.json"));
        // The content keeps the VIN as it was read.
        const ordered_json log = parsed(*gunzip(fileBytes(info.path).mid(8), 1 << 24));
        QEM_COMPARE_JSON(log["vehicle"]["vin"], given ? ordered_json(utf8(*given)) : ordered_json(nullptr));
        QCOMPARE(info.vin, given);
        QCOMPARE(info.date, QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 123)));
    }

    void aTakenNameGetsANumberAndNoLogIsOverwritten() {
        const QString first = folder() + "/QEM_1QEME85DEMO000085_20260305_140709.qemlog";
        qem_test::writeFile(first, "an earlier log");
        QStringList names;
        for (int i = 0; i < 3; ++i)
            names << fileName(
                writeLogFiles(logObject(qem_test::sampleDrive()), m_key2048.key, folder()).path);
        QCOMPARE(names, (QStringList{"QEM_1QEME85DEMO000085_20260305_140709_2.qemlog",
                                     "QEM_1QEME85DEMO000085_20260305_140709_3.qemlog",
                                     "QEM_1QEME85DEMO000085_20260305_140709_4.qemlog"}));
        QCOMPARE(fileBytes(first), QByteArray("an earlier log"));
        // Nothing of the private names used while writing is left.
        QCOMPARE(QDir(folder()).entryList({"*.part"}, QDir::Files | QDir::Hidden), QStringList());
    }

    // Writers started together on one name: each keeps a log of its own with
    // its own content, and no two report the same path.
    void writersAtOnceKeepEveryLog() {
        constexpr int kWriters = 12;
        std::latch start(kWriters);
        std::vector<QString> paths(kWriters);
        std::vector<std::thread> writers;
        for (int i = 0; i < kWriters; ++i)
            writers.emplace_back([&, i] {
                const ordered_json log = logObject(qem_test::sampleDrive(i + 1));
                start.arrive_and_wait();
                paths[std::size_t(i)] = writeLogFiles(log, std::nullopt, folder()).path;
            });
        for (std::thread& writer : writers)
            writer.join();
        QCOMPARE(std::set<QString>(paths.begin(), paths.end()).size(), std::size_t(kWriters));
        QCOMPARE(listLogs(folder()).size(), kWriters);
        for (int i = 0; i < kWriters; ++i) {
            const std::optional<QByteArray> text = gunzip(fileBytes(paths[std::size_t(i)]).mid(8), 1 << 24);
            QVERIFY2(text, qPrintable(paths[std::size_t(i)]));
            QCOMPARE(parsed(*text)["t"].size(), std::size_t(i + 1));
        }
        QCOMPARE(QDir(folder()).entryList({"*.part"}, QDir::Files | QDir::Hidden), QStringList());
    }

    void moveNeverReplaces_data() {
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<bool>("sourceExists");
        QTest::addColumn<MoveOutcome>("outcome");
        QTest::newRow("free name") << false << true << MoveOutcome::moved;
        QTest::newRow("taken name") << true << true << MoveOutcome::nameTaken;
        QTest::newRow("no source") << false << false << MoveOutcome::failed;
    }

    void moveNeverReplaces() {
        QFETCH(bool, targetExists);
        QFETCH(bool, sourceExists);
        QFETCH(MoveOutcome, outcome);
        const QString source = folder() + "/.new.part";
        const QString target = folder() + "/log.qemlog";
        if (sourceExists)
            qem_test::writeFile(source, "new");
        if (targetExists)
            qem_test::writeFile(target, "old");
        QString error;
        QCOMPARE(moveWithoutReplacing(source, target, &error), outcome);
        QCOMPARE(error.isEmpty(), outcome != MoveOutcome::failed);
        const QByteArray expected = outcome == MoveOutcome::moved ? "new" : targetExists ? "old" : "";
        QCOMPARE(fileBytes(target), expected);
        QCOMPARE(QFileInfo::exists(source), outcome == MoveOutcome::nameTaken);
    }

    // A crash between writing an envelope and naming it leaves a hidden part.
    void leftPartsAreFoundAgain_data() {
        QTest::addColumn<bool>("sealed");
        QTest::addColumn<int>("cut");           // bytes missing at the end
        QTest::addColumn<bool>("lengthInName"); // parts of older versions announce none
        QTest::addColumn<int>("ageS");
        QTest::addColumn<QString>("outcome"); // "log", "aside" or "left"
        QTest::newRow("plain, whole") << false << 0 << true << 120 << "log";
        QTest::newRow("sealed, whole") << true << 0 << true << 120 << "log";
        QTest::newRow("sealed, whole, no length in its name") << true << 0 << false << 120 << "log";
        QTest::newRow("plain, cut") << false << 7 << true << 120 << "aside";
        QTest::newRow("plain, cut, no length in its name") << false << 7 << false << 120 << "aside";
        QTest::newRow("sealed, cut") << true << 7 << true << 120 << "aside";
        QTest::newRow("sealed, cut inside its header") << true << 0 << true << 120 << "aside";
        QTest::newRow("just written: a writer's") << true << 0 << true << 5 << "left";
    }

    void leftPartsAreFoundAgain() {
        QFETCH(bool, sealed);
        QFETCH(int, cut);
        QFETCH(bool, lengthInName);
        QFETCH(int, ageS);
        QFETCH(QString, outcome);
        const ordered_json log = logObject(qem_test::sampleDrive(9));
        const QByteArray envelope =
            sealLog(gzipCompress(jsonBytes(log)), sealed ? std::optional(m_key2048.key) : std::nullopt);
        // "cut inside its header": only the magic and the first lengths were written.
        const QByteArray written = QTest::currentDataTag() == QByteArray("sealed, cut inside its header")
                                       ? envelope.left(20)
                                       : envelope.left(envelope.size() - cut);
        const QString base = "QEM_1QEME85DEMO000085_20260305_140709";
        const QString partName = "." + base + "-0123456789ab" +
                                 (lengthInName ? "." + QString::number(envelope.size()) : QString()) +
                                 ".part";
        // The name is taken already: the log found again takes the next one.
        qem_test::writeFile(folder() + "/" + base + ".qemlog", "an earlier log");
        qem_test::writeFile(folder() + "/" + partName, written);
        {
            QFile part(folder() + "/" + partName);
            QVERIFY(part.open(QIODevice::ReadWrite));
            QVERIFY(part.setFileTime(QDateTime::currentDateTime().addSecs(-ageS),
                                     QFileDevice::FileModificationTime));
        }

        const PartsRecovery recovery = recoverLeftParts(folder(), QDateTime::currentDateTime().addSecs(-60));
        const QList<LogInfo> listed = listLogs(folder());
        const QStringList hidden = QDir(folder()).entryList({"*.part"}, QDir::Files | QDir::Hidden);
        const QStringList aside =
            QDir(folder() + "/incomplets").entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        if (outcome == "left") {
            QCOMPARE(hidden, QStringList{partName});
            QCOMPARE(listed.size(), 1);
            QVERIFY(recovery.recovered.isEmpty() && recovery.setAside.isEmpty());
            return;
        }
        QCOMPARE(hidden, QStringList());
        if (outcome == "aside") {
            QCOMPARE(listed.size(), 1);
            QCOMPARE(aside, QStringList{partName.mid(1)});
            QCOMPARE(recovery.setAside.size(), 1);
            QCOMPARE(fileBytes(recovery.setAside[0]), written);
            return;
        }
        QCOMPARE(aside, QStringList());
        QCOMPARE(recovery.recovered.size(), 1);
        const LogInfo& info = recovery.recovered[0];
        QCOMPARE(fileName(info.path), base + "_2.qemlog");
        QCOMPARE(fileBytes(info.path), envelope);
        QVERIFY(listed.contains(info));
        QCOMPARE(info.encrypted, sealed);
        QCOMPARE(info.vin, std::optional<QString>("1QEME85DEMO000085"));
        // A sealed log tells its date and car by its name alone; a plain one tells all.
        QCOMPARE(info.date.toString("yyyyMMddHHmmss"), QString("20260305140709"));
        QCOMPARE(info.profile, sealed ? QString("—") : QString("E85"));
        QCOMPARE(info.dtcCount, sealed ? 0 : 2);
        if (sealed)
            QCOMPARE(openLog(fileBytes(info.path), m_key2048.privateKey.get()), jsonBytes(log));
    }

    void sealedEnvelopeHasTheLayoutAndOpensInEveryReader() {
        const ordered_json log = logObject(qem_test::sampleDrive());
        const QByteArray payload = gzipCompress(jsonBytes(log));
        const LogInfo info = writeLogFiles(log, m_key2048.key, folder());
        const QByteArray envelope = fileBytes(info.path);

        QCOMPARE(envelope.left(8), QByteArray("QEMLOG01"));
        QCOMPARE(envelope.mid(8, 2), QByteArray::fromHex("0003"));
        QCOMPARE(envelope.mid(10, 3), QByteArray("qem"));
        QCOMPARE(envelope.mid(13, 2), QByteArray::fromHex("0100"));
        const qsizetype ciphertext = envelope.size() - (15 + 256 + 12);
        QCOMPARE(ciphertext, payload.size() + 16);
        QVERIFY(info.encrypted);

        // The program's own reader (the shop's tool) and an independent one.
        QCOMPARE(openLog(envelope, m_key2048.privateKey.get()), jsonBytes(log));
        const qem_test::ChildRun python = qem_test::readWithPython(info.path, m_key2048.privatePath);
        QVERIFY2(python.exitCode == 0, python.err.constData());
        QCOMPARE(python.out, jsonBytes(log));
        QVERIFY2(python.err.contains("kid=qem wrapped=256 "), python.err.constData());
        QVERIFY(python.err.contains(QByteArray(" ciphertext=") + QByteArray::number(payload.size()) + ' '));
        // The .info says what the list shows.
        QCOMPARE(parsed(fileBytes(info.path + ".info")).dump(),
                 std::string(R"({"date":"2026-03-05T14:07:09.123","profile":"E85","durationS":0.5,)"
                             R"("vin":"1QEME85DEMO000085","dtcCount":2,"encrypted":true,"sent":false})"));
    }

    void everyLogGetsAFreshContentKeyAndNonce() {
        QSet<QByteArray> keys;
        QSet<QByteArray> nonces;
        for (int i = 0; i < 3; ++i) {
            const LogInfo info = writeLogFiles(logObject(qem_test::sampleDrive()), m_key2048.key, folder());
            const EnvelopeParts parts = *splitEnvelope(fileBytes(info.path));
            const std::optional<QByteArray> contentKey = m_key2048.privateKey->unwrap(parts.wrappedKey);
            QVERIFY(contentKey);
            QCOMPARE(contentKey->size(), 32);
            QVERIFY(*contentKey != QByteArray(32, '\0'));
            keys << *contentKey;
            nonces << parts.nonce;
        }
        QCOMPARE(keys.size(), 3);
        QCOMPARE(nonces.size(), 3);
    }

    void alteredOrCutLogsAreRefused_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrapped key byte") << "wrapped"
                                          << "n'ouvre pas ce log";
        QTest::newRow("nonce byte") << "nonce"
                                    << "altéré";
        QTest::newRow("ciphertext byte") << "ciphertext"
                                         << "altéré";
        QTest::newRow("tag byte") << "tag"
                                  << "altéré";
        QTest::newRow("last byte cut") << "cut1"
                                       << "altéré";
        QTest::newRow("cut inside the wrapped key") << "cut100"
                                                    << "n'est pas un log QEM complet";
        QTest::newRow("other magic") << "magic"
                                     << "n'est pas un log QEM complet";
    }

    void alteredOrCutLogsAreRefused() {
        QFETCH(QString, change);
        QFETCH(QString, message);
        const LogInfo info = writeLogFiles(logObject(qem_test::sampleDrive()), m_key2048.key, folder());
        QByteArray envelope = fileBytes(info.path);
        const qsizetype wrappedAt = 15;
        const qsizetype nonceAt = wrappedAt + 256;
        const qsizetype bodyAt = nonceAt + 12;
        const auto flip = [&envelope](qsizetype at) {
            envelope[at] = char(envelope[at] ^ 0x01);
        };
        if (change == "wrapped")
            flip(wrappedAt + 100);
        else if (change == "nonce")
            flip(nonceAt + 3);
        else if (change == "ciphertext")
            flip(bodyAt + 10);
        else if (change == "tag")
            flip(envelope.size() - 1);
        else if (change == "cut1")
            envelope.chop(1);
        else if (change == "cut100")
            envelope.truncate(100);
        else
            envelope[7] = '2';
        applyLanguage("fr");
        try {
            openLog(envelope, m_key2048.privateKey.get());
            QFAIL("opened");
        } catch (const LogOpenError& e) {
            QVERIFY2(e.message().contains(message), qPrintable(e.message()));
        }
        qem_test::writeFile(info.path, envelope);
        QCOMPARE(qem_test::readWithPython(info.path, m_key2048.privatePath).exitCode, 1);
    }

    void anotherKeyDoesNotOpenALog() {
        const qem_test::TestKeyPair other = qem_test::makeKeyPair(2048, QStringLiteral("autre"));
        const LogInfo info = writeLogFiles(logObject(qem_test::sampleDrive()), other.key, folder());
        applyLanguage("en");
        try {
            openLog(fileBytes(info.path), m_key2048.privateKey.get());
            QFAIL("opened with the wrong key");
        } catch (const LogOpenError& e) {
            QVERIFY2(e.message().contains("sealed for the key “autre”"), qPrintable(e.message()));
        }
        applyLanguage("fr");
    }

    void plainFormWithoutKey() {
        const ordered_json log = logObject(qem_test::sampleDrive());
        const LogInfo info = writeLogFiles(log, std::nullopt, folder());
        const QByteArray envelope = fileBytes(info.path);
        QCOMPARE(envelope.left(8), QByteArray("QEMRAW01"));
        QCOMPARE(*gunzip(envelope.mid(8), 1 << 24), jsonBytes(log));
        QVERIFY(!info.encrypted);
        QEM_COMPARE_JSON(parsed(fileBytes(info.path + ".info"))["encrypted"], ordered_json(false));
        const qem_test::ChildRun python = qem_test::readWithPython(info.path);
        QCOMPARE(python.exitCode, 0);
        QCOMPARE(python.out, jsonBytes(log));
    }

    void textThatIsNotUtf8AndNumbersThatAreNotFiniteStillWrite() {
        DriveLog drive = qem_test::sampleDrive(3);
        drive.client["name"] = std::string("L\xe9\xff\xfe");
        drive.vehicle["adapter"] = std::string("ELM327 v1.5\x80");
        auto series = std::make_shared<RecordedSeries>(*drive.series);
        series->columns[0] = {std::nan(""), INFINITY, 1e21};
        drive.series = series;
        drive.durationS = std::nan("");
        const LogInfo info = writeLogFiles(logObject(drive), std::nullopt, folder());
        const ordered_json log = parsed(*gunzip(fileBytes(info.path).mid(8), 1 << 24));
        QVERIFY(!log.is_discarded());
        const QString name = qstr(log["client"]["name"]);
        QVERIFY(name.startsWith(u'L') && name.contains(QChar(0xFFFD)));
        QCOMPARE(log["data"]["rpm"].dump(), std::string("[null,null,1e+21]"));
        QEM_COMPARE_JSON(log["durationS"], ordered_json(nullptr));
        QCOMPARE(info.durationS, 0.0);
    }

    void aFolderThatIsAFileFailsAndLeavesNothing() {
        const QString notAFolder = folder() + "/Logs";
        qem_test::writeFile(notAFolder, "a file where the folder was");
        try {
            writeLogFiles(logObject(qem_test::sampleDrive()), m_key2048.key, notAFolder);
            QFAIL("written");
        } catch (const LogFileFailure& e) {
            // Named as the user will know it, not by its hidden writing name.
            QCOMPARE(e.path,
                     QDir::toNativeSeparators(notAFolder + "/QEM_1QEME85DEMO000085_20260305_140709.qemlog"));
            QVERIFY(!QString::fromUtf8(e.what()).contains(".part"));
        }
        QCOMPARE(fileBytes(notAFolder), QByteArray("a file where the folder was"));
    }

    void anInfoThatCannotBeWrittenTakesItsLogAway() {
        // A folder under the .info's name: the envelope goes in, the .info cannot.
        QVERIFY(QDir().mkpath(folder() + "/QEM_1QEME85DEMO000085_20260305_140709.qemlog.info"));
        QVERIFY_THROWS_EXCEPTION(LogFileFailure,
                                 writeLogFiles(logObject(qem_test::sampleDrive()), m_key2048.key, folder()));
        QCOMPARE(QDir(folder()).entryList({"*.qemlog"}, QDir::Files | QDir::Hidden), QStringList());
    }

    void logsAreListedNewestFirstEvenWithoutTheirInfo() {
        const LogInfo older = writeLogFiles(logObject(qem_test::sampleDrive(5, "2026-03-05T09:00:00.000")),
                                            m_key2048.key, folder());
        const LogInfo newer = writeLogFiles(logObject(qem_test::sampleDrive(5, "2026-03-06T09:00:00.000")),
                                            std::nullopt, folder());
        const LogInfo sealedAlone = writeLogFiles(
            logObject(qem_test::sampleDrive(5, "2026-03-01T09:00:00.000")), m_key2048.key, folder());
        const LogInfo plainAlone = writeLogFiles(
            logObject(qem_test::sampleDrive(5, "2026-03-02T09:00:00.000")), std::nullopt, folder());
        QVERIFY(QFile::remove(sealedAlone.path + ".info"));
        qem_test::writeFile(plainAlone.path + ".info", "{not json");
        const QDateTime fileTimes[] = {QDateTime(QDate(2026, 3, 7), QTime(8, 0)),
                                       QDateTime(QDate(2026, 3, 4), QTime(8, 0))};
        for (const auto& [path, time] :
             {std::pair{sealedAlone.path, fileTimes[0]}, std::pair{plainAlone.path, fileTimes[1]}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
        }

        const QList<LogInfo> logs = listLogs(folder());
        QCOMPARE(logs.size(), 4);
        QCOMPARE(logs[0].path, sealedAlone.path); // dated by its file: 7 March
        QCOMPARE(logs[1].path, newer.path);
        QCOMPARE(logs[2].path, older.path);
        QCOMPARE(logs[3].path, plainAlone.path); // dated by its file: 4 March
        QCOMPARE(logs[1], newer);
        for (const int i : {0, 3}) {
            QCOMPARE(logs[i].profile, QStringLiteral("—"));
            QCOMPARE(logs[i].durationS, 0.0);
            QCOMPARE(logs[i].dtcCount, 0);
            QCOMPARE(logs[i].vin, std::nullopt);
            QVERIFY(!logs[i].sent);
        }
        QCOMPARE(logs[0].date, fileTimes[0]);
        // The envelope says which is sealed.
        QVERIFY(logs[0].encrypted);
        QVERIFY(!logs[3].encrypted);
    }

    void infoFilesAreReadDefensively_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<double>("duration");
        QTest::addColumn<int>("codes");
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<bool>("sent");
        QTest::newRow("sound") << QByteArray(
                                      R"({"date":"2026-03-05T14:07:09","profile":"E85","durationS":61.5,)"
                                      R"("vin":null,"dtcCount":2,"encrypted":true,"sent":true})")
                               << "E85" << 61.5 << 2 << true << true;
        QTest::newRow("count truncated")
            << QByteArray(R"({"profile":"E85","dtcCount":2.9})") << "E85" << 0.0 << 2 << false << false;
        QTest::newRow("only the literal true")
            << QByteArray(R"({"encrypted":"true","sent":1})") << "—" << 0.0 << 0 << false << false;
        QTest::newRow("wrong types") << QByteArray(R"({"profile":5,"durationS":"61","dtcCount":-4})") << "—"
                                     << 0.0 << 0 << false << false;
        QTest::newRow("huge count") << QByteArray(R"({"dtcCount":1e300})") << "—" << 0.0 << 2147483647
                                    << false << false;
    }

    void infoFilesAreReadDefensively() {
        QFETCH(QByteArray, content);
        LogInfo info;
        info.date = QDateTime(QDate(2000, 1, 1), QTime(0, 0));
        QVERIFY(readInfo(content, info));
        QTEST(info.profile, "profile");
        QTEST(info.durationS, "duration");
        QTEST(info.dtcCount, "codes");
        QTEST(info.encrypted, "encrypted");
        QTEST(info.sent, "sent");
        QCOMPARE(info.vin, std::nullopt);
        LogInfo untouched;
        QVERIFY(!readInfo("[1, 2]", untouched));
        QCOMPARE(untouched, LogInfo());
    }

    void markSentDeleteAndSummary() {
        const LogInfo info = writeLogFiles(logObject(qem_test::sampleDrive()), m_key2048.key, folder());
        writeInfo(info, true);
        QVERIFY(listLogs(folder()).front().sent);
        const std::optional<ordered_json> summary = readSummary(info);
        QVERIFY(summary);
        QEM_COMPARE_JSON((*summary)["stats"]["rpm"]["max"], ordered_json(804.0));
        qem_test::writeFile(info.path + ".bilan.json", "{broken");
        QCOMPARE(readSummary(info), std::nullopt);
        deleteLog(info);
        QCOMPARE(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(listLogs(folder()), QList<LogInfo>());
    }

    void keyAssetIsChecked_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("kid");
        const QByteArray n = m_key2048.key.n.toBase64();
        const QByteArray e = QByteArray::fromHex("010001").toBase64();
        QByteArray even = m_key2048.key.n;
        even.back() = char(even.back() & 0xFE);
        QByteArray small = m_key2048.key.n.left(128);
        small.back() = char(small.back() | 0x01);
        QTest::newRow("2048-bit key") << keyFile(n, e) << true << "qem";
        QTest::newRow("with kid and email")
            << keyFile(n, e, R"(, "kid": "atelier-2026", "email": "a@b.c")") << true << "atelier-2026";
        QTest::newRow("kid not text takes the default") << keyFile(n, e, R"(, "kid": 7)") << true << "qem";
        QTest::newRow("leading zero byte")
            << keyFile((QByteArray(1, '\0') + m_key2048.key.n).toBase64(), e) << true << "qem";
        QTest::newRow("exponent 3") << keyFile(n, "Aw==") << true << "qem";
        QTest::newRow("URL-safe Base64") << keyFile(n.left(10) + "-_" + n.mid(12), e) << false << "";
        QTest::newRow("spaces in Base64") << keyFile(n.left(10) + " " + n.mid(10), e) << false << "";
        QTest::newRow("even modulus") << keyFile(even.toBase64(), e) << false << "";
        QTest::newRow("1024-bit modulus") << keyFile(small.toBase64(), e) << false << "";
        QTest::newRow("exponent 1") << keyFile(n, "AQ==") << false << "";
        QTest::newRow("even exponent") << keyFile(n, bigEndian(65536).toBase64()) << false << "";
        QTest::newRow("exponent of 65 bits")
            << keyFile(n, QByteArray::fromHex("010000000000000001").toBase64()) << false << "";
        QTest::newRow("empty exponent") << keyFile(n, "") << false << "";
        QTest::newRow("no exponent") << QByteArray("{\"n\": \"" + n + "\"}") << false << "";
        QTest::newRow("numbers instead of text") << QByteArray(R"({"n": 5, "e": 3})") << false << "";
        QTest::newRow("not an object") << QByteArray("[]") << false << "";
        QTest::newRow("not JSON") << QByteArray("n=1") << false << "";
    }

    void keyAssetIsChecked() {
        QFETCH(QByteArray, content);
        QFETCH(bool, usable);
        const DecodedLogKey decoded = decodeLogKey(content);
        QCOMPARE(decoded.key.has_value(), usable);
        QCOMPARE(decoded.problem.isEmpty(), usable);
        if (usable) {
            QTEST(decoded.key->kid, "kid");
            QCOMPARE(decoded.key->n, m_key2048.key.n);
        }
    }

    void shippedKeyIsTheDevelopmentKeyWhosePrivateHalfTheTestsHold() {
        qunsetenv("QEM_LOG_KEY");
        const std::optional<LogKey> key = loadLogKey();
        QVERIFY(key);
        QCOMPARE(key->kid, QStringLiteral("dev"));
        QCOMPARE(key->n.size(), 384);
        const LogInfo info = writeLogFiles(logObject(qem_test::sampleDrive()), key, folder());
        const PrivateLogKey dev(fileBytes(QStringLiteral(DEV_LOG_KEY_PEM)));
        QCOMPARE(openLog(fileBytes(info.path), &dev), jsonBytes(logObject(qem_test::sampleDrive())));
    }

    void theKeyVariableNamesTheKeyFile() {
        const QString path = folder() + "/shop_key.json";
        qem_test::writeFile(path, keyFile(m_key2048.key.n.toBase64(), "AQAB", R"(, "kid": "shop")"));
        qputenv("QEM_LOG_KEY", QFile::encodeName(path));
        QCOMPARE(loadLogKey()->kid, QStringLiteral("shop"));
        // Named but missing: no key, never the built-in one in its place.
        qputenv("QEM_LOG_KEY", QFile::encodeName(folder() + "/missing.json"));
        QCOMPARE(loadLogKey(), std::nullopt);
        qunsetenv("QEM_LOG_KEY");
    }

    // The key loads on a worker at start; a drive saved or a key read before
    // it has arrived waits for it, so no log goes out unsealed.
    void aKeyStillLoadingIsWaitedFor_data() {
        QTest::addColumn<QString>("use");
        QTest::newRow("drive saved at once") << "writeLog";
        QTest::newRow("drive saved on the way out") << "writeLogNow";
        QTest::newRow("key read at once") << "key";
    }

    void aKeyStillLoadingIsWaitedFor() {
        QFETCH(QString, use);
        qunsetenv("QEM_LOG_KEY");
        qem_test::clearDataFolder();
        LogStore store;
        QSignalSpy changed(&store, &LogStore::changed);
        store.loadKey();
        if (use == "writeLog")
            QVERIFY(qem_test::await(store.writeLog(qem_test::sampleDrive())).encrypted);
        else if (use == "writeLogNow")
            QVERIFY(store.writeLogNow(qem_test::sampleDrive()).encrypted);
        QVERIFY(store.key());
        QCOMPARE(store.key()->kid, QStringLiteral("dev"));
        // Its arrival is announced to the screens all the same.
        QTRY_VERIFY(!changed.isEmpty());
        QCOMPARE(store.key()->kid, QStringLiteral("dev"));
    }

    void aKeySetWhileOneLoadsStays() {
        qunsetenv("QEM_LOG_KEY");
        LogStore store;
        store.loadKey();
        store.setKey(std::nullopt);
        QSignalSpy changed(&store, &LogStore::changed);
        QTest::qWait(50);
        QCOMPARE(store.key(), std::nullopt);
        QVERIFY(changed.isEmpty());
    }

    // A store destroyed while its key loads (the end of a test, a controller
    // that goes at once) leaves no worker behind to log into what is gone.
    void aStoreGoneWhileItsKeyLoadsLeavesNoWorkerBehind() {
        qunsetenv("QEM_LOG_KEY");
        backgroundPool().waitForDone();
        previousHandler = qInstallMessageHandler(&countLateLines);
        {
            LogStore store;
            store.loadKey();
            store.loadKey();
            store.setKey(std::nullopt);
        }
        storeGone = true;
        backgroundPool().waitForDone();
        qInstallMessageHandler(previousHandler);
        storeGone = false;
        QCOMPARE(linesAfterTheStore.load(), 0);
    }

    void theStoreTellsAFailedWriteThenWritesListsMarksAndDeletes() {
        qem_test::clearDataFolder();
        qem_test::writeFile(qem_test::dataFilePath("Logs"), "not a folder");
        LogStore store;
        store.reload();
        QCOMPARE(store.logs(), QList<LogInfo>());
        applyLanguage("fr");
        const QString message = qem_test::failureOf<LogWriteError>(store.writeLog(qem_test::sampleDrive()));
        QVERIFY2(message.contains("L'enregistrement est gardé"), qPrintable(message));
        QFile::remove(qem_test::dataFilePath("Logs"));
        const LogInfo info = qem_test::await(store.writeLog(qem_test::sampleDrive()));
        QCOMPARE(store.logs(), QList<LogInfo>{info});
        QVERIFY(info.path.startsWith(QDir::toNativeSeparators(qem_test::dataFilePath("Logs"))));
        // The list follows what is done to the logs.
        store.markSent(info);
        QVERIFY(store.logs().front().sent);
        QVERIFY(store.readSummary(info));
        store.deleteLog(info);
        QCOMPARE(store.logs(), QList<LogInfo>());
    }
};

QEM_TEST_MAIN(TestLogFiles)
#include "test_log_files.moc"
