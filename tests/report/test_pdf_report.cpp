// The customer's PDF report, read back with pdftotext: made by qem_logtool
// from a sealed log (with the shop's key), a plain digest, in both languages;
// and the file rules (never overwritten, a free default name).

#include "child_process.h"
#include "core/json.h"
#include "core/texts.h"
#include "recording/log_files.h"
#include "recording/log_key.h"
#include "recording/log_object.h"
#include "report/pdf_report.h"
#include "test_files.h"
#include "test_main.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

qem_test::ChildRun run(const QString& program, const QStringList& arguments) {
    qem_test::ChildOptions options;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "QEM_FONTS_DIR", "QT_QPA_PLATFORM"})
        options.environment.insert(QLatin1String(name), qEnvironmentVariable(name));
    return qem_test::runChild(program, arguments, options);
}

// A drive with everything the report shows.
ordered_json fullDrive() {
    DriveLog drive;
    drive.createdAt = QStringLiteral("2026-03-05T14:07:09.123");
    drive.durationS = 754.2;
    drive.client =
        ordered_json{{"name", "Léa Martin"}, {"phone", "0600000000"}, {"email", "lea@example.org"}};
    drive.vehicle = ordered_json{
        {"vin", "VF1BZ0V0C52345678"},
        {"vehicle", {{"Make", "RENAULT"}, {"Model", "Megane"}, {"ModelYear", "2012"}}},
        {"calibration",
         ordered_json::array(
             {{{"module", "ECM"},
               {"obd", ordered_json::array({{{"calId", "CAL8812AB"}, {"cvn", "1A2B3C4D"}}})}}})}};
    drive.profile = ordered_json{{"id", "bilan"}, {"name", "Bilan QEM"}, {"author", "QEM"}};
    drive.channels = {ChannelInfo{"eth", "Éthanol", "%", 0, 100, 1},
                      ChannelInfo{"rpm", "Régime", "tr/min", 0, 8000, 0},
                      ChannelInfo{"lambda", "Richesse", "λ", 0.5, 1.5, 2},
                      ChannelInfo{"stft1", "Correction court terme B1", "%", -25, 25, 1},
                      ChannelInfo{"ect", "Température eau", "°C", -40, 130, 0}};
    auto series = std::make_shared<RecordedSeries>();
    series->columns.resize(5);
    for (int i = 0; i < 50; ++i) {
        series->t.push_back(i * 15.0);
        series->columns[0].push_back(i < 25 ? 62.5 : 71.25);
        series->columns[1].push_back(800 + 60 * i);
        series->columns[2].push_back(i % 2 ? 0.98 : 1.02);
        series->columns[3].push_back(i % 3 - 1.0);
        series->columns[4].push_back(40 + i);
    }
    drive.series = series;
    drive.events = ordered_json::array({ordered_json{{"t", 300}, {"text", "Trou à l'accélération"}}});
    drive.dtcStart = ordered_json{
        {"at", "2026-03-05T14:07:10"},
        {"mil", true},
        {"stored",
         ordered_json::array({{{"code", "P0301"}, {"module", "ECM"}, {"description", "Raté cylindre 1"}}})},
        {"pending",
         ordered_json::array({{{"code", "P0171"}, {"module", "ECM"}, {"description", "Mélange pauvre"}}})},
        {"permanent", ordered_json::array()}};
    drive.dtcEnd = ordered_json{{"at", "2026-03-05T14:19:40"},
                                {"mil", false},
                                {"stored", ordered_json::array()},
                                {"pending", ordered_json::array()},
                                {"permanent", ordered_json::array()}};
    drive.freezeFrame = ordered_json{{"dtc", "P0301"}, {"values", {{"rpm", 2140}, {"ect", 89}}}};
    drive.misfireEnd =
        ordered_json{{"1", {{"current", 17}, {"average", 9}}}, {"2", {{"current", 0}, {"average", nullptr}}}};
    return logObject(drive);
}

} // namespace

class TestPdfReport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    LogInfo m_sealed;

    QString pdfText(const QString& pdf) {
        const auto text = run(QStringLiteral("/usr/bin/pdftotext"), {"-layout", pdf, "-"});
        return text.finished && text.exitCode == 0 ? QString::fromUtf8(text.out) : QString();
    }
    int pages(const QString& pdf) {
        const auto info = run(QStringLiteral("/usr/bin/pdfinfo"), {pdf});
        for (const QString& line : QString::fromUtf8(info.out).split(u'\n'))
            if (line.startsWith(QStringLiteral("Pages:")))
                return line.mid(6).trimmed().toInt();
        return 0;
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        if (!QFileInfo::exists(QStringLiteral("/usr/bin/pdftotext")))
            QFAIL("pdftotext is missing: scripts/setup installs poppler-utils");
        // The development key shipped with the program, whose private half the tests hold.
        const DecodedLogKey key =
            decodeLogKey(qem_test::readFile(QStringLiteral(":/assets/qem_public_key.json")));
        QVERIFY2(key.key, qPrintable(key.problem));
        m_sealed = writeLogFiles(fullDrive(), key.key, m_dir.path());
    }

    void readsBackInBothLanguages_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("absent");
        // The codes are described in the report's language, not in the one the log was recorded in.
        const QStringList common{"VF1BZ0V0C52345678", "P0301",    "P0171",
                                 "CAL8812AB",         "1A2B3C4D", "Bougies à changer"};
        const QStringList french{"Ratés d'allumage détectés cylindre 1", "Mélange trop pauvre (banc 1)"};
        const QStringList english{"Cylinder 1 Misfire Detected", "System Too Lean (Bank 1)"};
        QTest::newRow("sealed log, French") << "log"
                                            << "fr"
                                            << common + french +
                                                   QStringList{"RENAULT Megane 2012",
                                                               "Rapport de diagnostic",
                                                               "5 mars 2026 à 14:07",
                                                               "12 min 34 s",
                                                               "Voyant moteur allumé",
                                                               "Voyant moteur éteint",
                                                               "Aucun code",
                                                               "66,9 % en moyenne (de 62,5 à 71,3 %)",
                                                               "cyl. 1 : 17 (moy. 9)",
                                                               "Léa Martin",
                                                               "lea@example.org",
                                                               "Trou à l'accélération",
                                                               "Page 2"}
                                            << QStringList{"Diagnostic report", "66.9"};
        QTest::newRow("sealed log, English")
            << "log"
            << "en"
            << common + english +
                   QStringList{"Diagnostic report",
                               "5 March 2026 at 14:07",
                               "12 min 34 s",
                               "Check-engine light on",
                               "Check-engine light off",
                               "No code",
                               "66.9 % on average (62.5 to 71.3 %)",
                               "cyl. 1: 17 (avg. 9)",
                               "Léa Martin"}
            << QStringList{"Rapport de diagnostic", "66,9", "Raté cylindre 1", "Mélange pauvre"};
        QTest::newRow("digest, French") << "digest"
                                        << "fr" << QStringList{"VF1BZ0V0C52345678", "P0301",
                                                               french[0],           "12 min 34 s",
                                                               "66,9 % en moyenne", "Bougies à changer"}
                                        << QStringList{"Léa Martin", "CAL8812AB"};
        QTest::newRow("digest, English") << "digest"
                                         << "en"
                                         << QStringList{"VF1BZ0V0C52345678", "P0171", english[1],
                                                        "66.9 % on average", "Stoichiometric ratio"}
                                         << QStringList{"Léa Martin", "Mélange pauvre"};
    }
    void readsBackInBothLanguages() {
        QFETCH(QString, source);
        QFETCH(QString, language);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, absent);
        const QString pdf = m_dir.filePath(source + u'_' + language + QStringLiteral(".pdf"));
        QStringList arguments{"report"};
        if (source == u"log")
            arguments << m_sealed.path << "--key" << QStringLiteral(DEV_LOG_KEY_PEM);
        else
            arguments << m_sealed.path + QStringLiteral(".bilan.json");
        arguments << "--pdf" << pdf << "--lang" << language << "--remark"
                  << "Bougies à changer";
        const auto made = run(QStringLiteral(QEM_LOGTOOL_PATH), arguments);
        QVERIFY2(made.finished && made.exitCode == 0, made.err.constData());
        const ordered_json reply =
            ordered_json::parse(made.out.constData(), made.out.constData() + made.out.size(), nullptr, false);
        QCOMPARE(QString::fromStdString(reply.value("pdf", std::string())),
                 QFileInfo(pdf).absoluteFilePath());
        const int count = pages(pdf);
        QVERIFY2(count >= 1 && count <= 2, qPrintable(QString::number(count)));
        // pdftotext may break a line inside a table: compare on single spaces.
        const QString text = pdfText(pdf).simplified();
        for (const QString& piece : expected)
            QVERIFY2(text.contains(piece), qPrintable(piece + QStringLiteral(" not in:\n") + text));
        for (const QString& piece : absent)
            QVERIFY2(!text.contains(piece), qPrintable(piece + QStringLiteral(" in the report")));
        const QString shots = qEnvironmentVariable("QEM_REPORT_SHOTS");
        if (!shots.isEmpty())
            QFile::copy(pdf, shots + u'/' + QFileInfo(pdf).fileName());
    }

    // A sealed log without the key, a wrong key, an existing file: exit 1, nothing written over.
    void refusals_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::newRow("no key") << "no key" << 1 << "";
        QTest::newRow("existing file") << "existing" << 1 << "existe déjà";
        QTest::newRow("no output") << "no pdf" << 2 << "--pdf";
    }
    void refusals() {
        QFETCH(QString, how);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        const QString pdf = m_dir.filePath(QStringLiteral("refused.pdf"));
        QFile::remove(pdf);
        if (how == u"existing")
            qem_test::writeFile(pdf, "the customer's own file");
        QStringList arguments{"report", m_sealed.path, "--lang", "fr"};
        if (how != u"no key")
            arguments << "--key" << QStringLiteral(DEV_LOG_KEY_PEM);
        if (how != u"no pdf")
            arguments << "--pdf" << pdf;
        const auto made = run(QStringLiteral(QEM_LOGTOOL_PATH), arguments);
        QVERIFY(made.finished);
        QCOMPARE(made.exitCode, exitCode);
        QVERIFY2(QString::fromUtf8(made.err).contains(message), made.err.constData());
        if (how == u"existing")
            QCOMPARE(qem_test::readFile(pdf), QByteArray("the customer's own file"));
        else
            QVERIFY(!QFileInfo::exists(pdf));
    }

    void savingNeverReplaces() {
        applyLanguage(QStringLiteral("fr"));
        qem_test::clearDataFolder();
        const ordered_json summary{{"createdAt", "2026-03-05T14:07:09.123"}, {"vin", "VF1BZ0V0C52345678"}};
        const QString first = defaultReportPath(summary);
        QCOMPARE(QFileInfo(first).fileName(),
                 QStringLiteral("Rapport_VF1BZ0V0C52345678_20260305_140709.pdf"));
        QCOMPARE(QFileInfo(first).absolutePath(), qem_test::dataFolderPath() + QStringLiteral("/Rapports"));
        savePdfReport("%PDF-first", first);
        const QString second = defaultReportPath(summary);
        QCOMPARE(QFileInfo(second).fileName(),
                 QStringLiteral("Rapport_VF1BZ0V0C52345678_20260305_140709 (2).pdf"));
        bool refused = false;
        try {
            savePdfReport("%PDF-second", first);
        } catch (const PdfReportError& e) {
            refused = e.message().contains(QStringLiteral("existe déjà"));
        }
        QVERIFY(refused);
        QCOMPARE(qem_test::readFile(first), QByteArray("%PDF-first"));
        QCOMPARE(QDir(QFileInfo(first).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 1);
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(QFileInfo(defaultReportPath(ordered_json::object())).fileName().left(15),
                 QStringLiteral("Report_vehicle_"));
    }
};

QEM_TEST_MAIN(TestPdfReport)
#include "test_pdf_report.moc"
