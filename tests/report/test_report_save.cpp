// Saving a saved log's PDF report from the window: where it goes by default,
// a taken name asked again, a cancel, a log without digest; the dialogs are
// stand-ins that answer as a person would.

#include "child_process.h"
#include "core/texts.h"
#include "recording/log_files.h"
#include "recording/log_object.h"
#include "report/ui/report_save.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/shell_actions.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

class NoticeShell : public ShellActions {
public:
    QStringList notices;
    void showNotice(const QString& text, std::chrono::milliseconds, std::optional<NoticeAction>) override {
        notices << text;
    }
    void openConnectionDialog() override {}
};

ordered_json drive() {
    DriveLog log;
    log.createdAt = QStringLiteral("2026-03-05T14:07:09.000");
    log.durationS = 95;
    log.vehicle = ordered_json{{"vin", "VF1BZ0V0C52345678"}};
    log.channels = {ChannelInfo{"eth", "Éthanol", "%", 0, 100, 1}};
    auto series = std::make_shared<RecordedSeries>();
    series->t = {0, 1, 2};
    series->columns = {{70, 71, 72}};
    log.series = series;
    log.dtcEnd =
        ordered_json{{"at", "2026-03-05T14:08:44"},
                     {"mil", true},
                     {"stored", ordered_json::array({{{"code", "P0420"}, {"description", "Catalyseur"}}})},
                     {"pending", ordered_json::array()},
                     {"permanent", ordered_json::array()}};
    return logObject(log);
}

QString pdfText(const QString& pdf) {
    return QString::fromUtf8(qem_test::runChild(QStringLiteral("/usr/bin/pdftotext"), {pdf, "-"}).out)
        .simplified();
}

} // namespace

class TestReportSave : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    LogInfo m_log;

private slots:
    void initTestCase() { m_log = writeLogFiles(drive(), std::nullopt, m_dir.path()); }
    void init() { qem_test::clearDataFolder(); }

    void savesWhereAskedNeverOverAFile_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("taken");
        QTest::newRow("fr") << "fr"
                            << "Rapport_VF1BZ0V0C52345678_20260305_140709.pdf"
                            << "existe déjà";
        QTest::newRow("en") << "en"
                            << "Report_VF1BZ0V0C52345678_20260305_140709.pdf"
                            << "already exists";
    }
    void savesWhereAskedNeverOverAFile() {
        QFETCH(QString, language);
        QFETCH(QString, name);
        QFETCH(QString, taken);
        applyLanguage(language);
        NoticeShell shell;
        QStringList proposals;
        QStringList answers;
        ReportDialogs dialogs;
        dialogs.choosePath = [&](QWidget*, const QString& proposed) {
            proposals << proposed;
            return answers.isEmpty() ? QString() : answers.takeFirst();
        };
        int afterSave = 0;
        dialogs.afterSave = [&](QWidget*, const QString&) {
            ++afterSave;
            return ReportDialogs::Next::close;
        };
        const QString folder = qem_test::dataFolderPath() + QStringLiteral("/Rapports");
        // First the default place, taken as it is.
        answers << folder + u'/' + name;
        const QString first =
            saveLogReport(nullptr, shell, m_log, {QStringLiteral("Léa Martin"), {}, {}}, dialogs);
        QCOMPARE(QDir::fromNativeSeparators(proposals.at(0)), folder + u'/' + name);
        QCOMPARE(QDir::fromNativeSeparators(first), folder + u'/' + name);
        QCOMPARE(afterSave, 1);
        const QString text = pdfText(first);
        for (const QString& piece : {QStringLiteral("VF1BZ0V0C52345678"), QStringLiteral("P0420"),
                                     QStringLiteral("Catalyseur"), QStringLiteral("Léa Martin")})
            QVERIFY2(text.contains(piece), qPrintable(piece + QStringLiteral(" not in ") + text));
        const QByteArray kept = qem_test::readFile(first);

        // The same name again: refused, asked again under a free name, saved there.
        proposals.clear();
        answers << first << QString();
        QVERIFY(saveLogReport(nullptr, shell, m_log, {}, dialogs).isEmpty());
        QCOMPARE(shell.notices.size(), 1);
        QVERIFY2(shell.notices.first().contains(taken), qPrintable(shell.notices.first()));
        QCOMPARE(proposals.size(), 2);
        QVERIFY(QDir::fromNativeSeparators(proposals.at(1))
                    .endsWith(name.chopped(4) + QStringLiteral(" (2).pdf")));
        QCOMPARE(qem_test::readFile(first), kept);
        // Cancelled: nothing more in the folder.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
        QCOMPARE(afterSave, 1);
    }

    void aLogWithoutDigestIsTold() {
        applyLanguage(QStringLiteral("fr"));
        LogInfo bare = m_log;
        bare.path = m_dir.filePath(QStringLiteral("other.qemlog"));
        NoticeShell shell;
        ReportDialogs dialogs;
        dialogs.choosePath = [](QWidget*, const QString&) -> QString {
            QTest::qFail("no dialog expected", __FILE__, __LINE__);
            return {};
        };
        QVERIFY(saveLogReport(nullptr, shell, bare, {}, dialogs).isEmpty());
        QCOMPARE(shell.notices.size(), 1);
        QVERIFY(shell.notices.first().contains(QStringLiteral("résumé")));
    }
};

QEM_WIDGET_TEST_MAIN(TestReportSave)
#include "test_report_save.moc"
