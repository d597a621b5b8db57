#include "await.h"
#include "child_process.h"
#include "core/texts.h"
#include "recording/log_object.h"
#include "report/pdf_report.h"
#include "review/drive_review.h"
#include "review/review_texts.h"
#include "review/ui/drive_plot.h"
#include "review/ui/review_window.h"
#include "review_fixtures.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/fonts.h"
#include "ui/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>

using namespace qem_test;

namespace {

QString labelText(const QWidget& root, const char* name) {
    auto* label = root.findChild<QLabel*>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<none>");
}

bool labelShown(const QWidget& root, const char* name) {
    auto* label = root.findChild<QLabel*>(QLatin1String(name));
    return label && label->isVisible();
}

QTableWidget& table(const QWidget& root) {
    return *root.findChild<QTableWidget*>(QStringLiteral("reviewChannels"));
}

// Cells of a CSV written by the window (byte-order mark and CR LF as written).
QList<QStringList> rows(const QByteArray& csv, QChar separator) {
    QList<QStringList> out;
    QString text = QString::fromUtf8(csv);
    text.remove(QChar(0xFEFF));
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out << line.split(separator);
    return out;
}

// The text of a PDF, as pdftotext reads it; empty when it cannot.
QString pdfText(const QString& pdf) {
    ChildOptions options;
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "QT_QPA_PLATFORM"})
        options.environment.insert(QLatin1String(name), qEnvironmentVariable(name));
    const ChildRun text = runChild(QStringLiteral("/usr/bin/pdftotext"),
                                   {QStringLiteral("-layout"), pdf, QStringLiteral("-")}, options);
    return text.finished && text.exitCode == 0 ? QString::fromUtf8(text.out) : QString();
}

} // namespace

// The review window on the logs a shop meets: sealed with the right key or
// another, cut short, plain, or sealed with no key at all.
class TestReviewScreen : public QObject {
    Q_OBJECT

    TestKeyPair m_keys;
    TestKeyPair m_otherKeys;
    QTemporaryDir m_dir;
    LogInfo m_sealed;
    LogInfo m_plain;
    QString m_saveTo;

    std::unique_ptr<DriveReview> m_review;
    std::unique_ptr<ReviewWindow> m_window;

    ReviewWindow::Choosers choosers(QString key = {}) {
        ReviewWindow::Choosers c;
        c.keyFile = [key](QWidget*) {
            return key;
        };
        c.saveFile = [this](QWidget*, const QString&, const QString&) {
            return m_saveTo;
        };
        c.report.choosePath = [this](QWidget*, const QString&) {
            return m_saveTo;
        };
        c.report.afterSave = [](QWidget*, const QString&) {
            return ReportDialogs::Next::close;
        };
        return c;
    }

    void openWindow(const QString& path, const QString& keyPath, QString chosenKey = {}) {
        m_window.reset();
        m_review = std::make_unique<DriveReview>(keyPath);
        m_window = std::make_unique<ReviewWindow>(*m_review, choosers(chosenKey));
        m_window->resize(1280, 720);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        await(m_review->open(path));
    }

    DrivePlot& plot() { return *m_window->plot(); }

    QPoint pointAt(double t) {
        const QRectF area = plot().areaRects().front();
        return QPoint(int(std::lround(plot().xAt(t))), int(area.center().y()));
    }

private slots:
    void initTestCase() {
        applyLanguage(QStringLiteral("fr"));
        m_keys = makeKeyPair(2048, QStringLiteral("qem"));
        m_otherKeys = makeKeyPair(2048, QStringLiteral("autre"));
        m_sealed = writeReviewLog(m_dir.filePath(QStringLiteral("sealed")), m_keys.key);
        m_plain = writeReviewLog(m_dir.filePath(QStringLiteral("plain")), std::nullopt);
    }

    void init() { applyLanguage(QStringLiteral("fr")); }

    void cleanup() {
        m_window.reset();
        m_review.reset();
    }

    void eachLogShowsWhatItCan_data() {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("key"); // right, wrong, none
        QTest::addColumn<bool>("plots");
        QTest::addColumn<bool>("digest");
        QTest::addColumn<QString>("problem");
        QTest::newRow("sealed, right key") << "sealed"
                                           << "right" << true << false << "";
        QTest::newRow("sealed, another key")
            << "sealed"
            << "wrong" << true << true << "Cette clé privée n'ouvre pas ce log";
        QTest::newRow("sealed, cut short") << "cut"
                                           << "right" << true << true << "altéré ou est incomplet";
        QTest::newRow("plain") << "plain"
                               << "none" << true << false << "";
        QTest::newRow("sealed, no key: the digest")
            << "sealed"
            << "none" << true << true << "le trajet complet demande la clé privée";
        QTest::newRow("not a log") << "garbage"
                                   << "none" << false << false << "n'est pas un log QEM complet";
    }
    void eachLogShowsWhatItCan() {
        QFETCH(QString, which);
        QFETCH(QString, key);
        QFETCH(bool, plots);
        QFETCH(bool, digest);
        QFETCH(QString, problem);
        QString path = which == QLatin1String("plain") ? m_plain.path : m_sealed.path;
        if (which == QLatin1String("cut") || which == QLatin1String("garbage")) {
            const QString folder = m_dir.filePath(which);
            const LogInfo copy = writeReviewLog(folder, m_keys.key);
            QByteArray bytes = readFile(copy.path);
            bytes =
                which == QLatin1String("cut") ? bytes.left(bytes.size() * 2 / 3) : QByteArray("PK\x03\x04");
            writeFile(copy.path, bytes);
            path = copy.path;
        }
        const QString keyPath = key == QLatin1String("right")   ? m_keys.privatePath
                                : key == QLatin1String("wrong") ? m_otherKeys.privatePath
                                                                : QString();
        openWindow(path, keyPath);
        QCOMPARE(plot().isVisible(), plots);
        QCOMPARE(labelShown(*m_window, "reviewProblem"), !problem.isEmpty());
        if (!problem.isEmpty())
            QVERIFY2(labelText(*m_window, "reviewProblem").contains(problem),
                     qPrintable(labelText(*m_window, "reviewProblem")));
        if (!plots) {
            QVERIFY(!m_window->findChild<QPushButton*>(QStringLiteral("reviewCsvButton"))->isEnabled());
            return;
        }
        // The digest keeps the VIN but not the decoded vehicle.
        QCOMPARE(labelText(*m_window, "reviewTitle"),
                 digest ? QStringLiteral("1QEME85DEMO000085")
                        : QStringLiteral("2019 PEUGEOT 308  ·  1QEME85DEMO000085"));
        const QString facts = labelText(*m_window, "reviewFacts");
        QVERIFY2(facts.contains(QStringLiteral("05/03/2026 14:07")), qPrintable(facts));
        QVERIFY(facts.contains(QStringLiteral("E85")));
        QVERIFY(facts.contains(QStringLiteral("5 s")));
        // The digest has no customer; the whole log has.
        QCOMPARE(facts.contains(QStringLiteral("Léa Martin")), !digest);
        QCOMPARE(facts.contains(QStringLiteral("bilan (600 points au plus)")), digest);
        // The digest leaves out the channel that never had a value.
        QCOMPARE(table(*m_window).rowCount(), digest ? 4 : 5);
        QCOMPARE(table(*m_window).item(0, 0)->text(), QStringLiteral("Régime (tr/min)"));
        // The key button stays at hand for any sealed log.
        QCOMPARE(m_window->findChild<QPushButton*>(QStringLiteral("reviewKeyButton"))->isVisible(),
                 which != QLatin1String("plain"));
    }

    // A key chosen in the window opens the whole drive and is remembered by path.
    void choosingTheKeyOpensTheWholeDrive() {
        openWindow(m_sealed.path, QString(), m_keys.privatePath);
        QVERIFY(m_review->drive()->digestOnly);
        QSignalSpy remembered(m_review.get(), &DriveReview::keyPathChosen);
        QTest::mouseClick(m_window->findChild<QPushButton*>(QStringLiteral("reviewKeyButton")),
                          Qt::LeftButton);
        QTRY_VERIFY(m_review->state() == DriveReview::State::ready && m_review->loaded().wholeDrive());
        QCOMPARE(remembered.size(), 1);
        QCOMPARE(remembered.first().first().toString(), m_keys.privatePath);
        QVERIFY(!labelShown(*m_window, "reviewProblem"));
        QCOMPARE(table(*m_window).rowCount(), 5);
    }

    // The cursor follows the mouse and shows each channel's sample there; a
    // null shows as a dash, never as zero.
    void cursorShowsTheSamples_data() {
        QTest::addColumn<double>("at");
        QTest::addColumn<QString>("rpm");
        QTest::addColumn<QString>("lambda");
        QTest::addColumn<QString>("coolant");
        QTest::newRow("start") << 0.0 << "800"
                               << "1,020"
                               << "80";
        QTest::newRow("between samples") << 0.9 << "2500"
                                         << "0,850"
                                         << "81";
        QTest::newRow("rpm gap") << 1.6 << "—"
                                 << "0,860"
                                 << "82";
        QTest::newRow("lambda gap") << 3.5 << "1500"
                                    << "—"
                                    << "84";
        QTest::newRow("last sample") << 4.49 << "850"
                                     << "1,000"
                                     << "85";
    }
    void cursorShowsTheSamples() {
        QFETCH(double, at);
        QFETCH(QString, rpm);
        QFETCH(QString, lambda);
        QFETCH(QString, coolant);
        openWindow(m_plain.path, QString());
        QTest::mouseMove(&plot(), pointAt(at));
        QTRY_VERIFY(m_review->view().cursor().has_value());
        // The mouse lands on a whole pixel: the nearest sample to where it stands.
        QVERIFY2(std::abs(*m_review->view().cursor() - at) < 0.02,
                 qPrintable(QString::number(*m_review->view().cursor())));
        QTableWidget& channels = table(*m_window);
        QCOMPARE(channels.item(0, 2)->text(), rpm);
        QCOMPARE(channels.item(2, 2)->text(), lambda);
        QCOMPARE(channels.item(3, 2)->text(), coolant);
    }

    // The wheel zooms around the cursor and a drag pans: the cursor keeps its
    // time; a double click shows the whole drive; the statistics follow.
    void zoomAndPanKeepTheCursorTime() {
        openWindow(m_plain.path, QString());
        QTest::mouseMove(&plot(), pointAt(2.5));
        QTRY_VERIFY(m_review->view().cursor().has_value());
        const double cursor = *m_review->view().cursor();
        const QPoint there = pointAt(cursor);
        QWheelEvent wheel(there, plot().mapToGlobal(there), QPoint(), QPoint(0, 240), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&plot(), &wheel);
        const DriveView& view = m_review->view();
        QVERIFY2(view.end() - view.start() < 4.6 * 0.7,
                 qPrintable(QString::number(view.end() - view.start())));
        QCOMPARE(*view.cursor(), cursor);
        QVERIFY(view.start() < cursor && view.end() > cursor);
        const double startBefore = view.start();
        QTest::mousePress(&plot(), Qt::LeftButton, {}, there);
        QTest::mouseMove(&plot(), there + QPoint(-120, 0));
        QTest::mouseRelease(&plot(), Qt::LeftButton, {}, there + QPoint(-120, 0));
        QVERIFY2(view.start() > startBefore, "a drag to the left shows later times");
        QCOMPARE(*view.cursor(), cursor);
        // Statistics of the visible stretch only.
        const QString maxShown = table(*m_window).item(0, 4)->text();
        QTest::mouseDClick(&plot(), Qt::LeftButton, {}, there);
        QVERIFY(view.showsWholeDrive());
        QCOMPARE(table(*m_window).item(0, 4)->text(), QStringLiteral("3100"));
        QVERIFY(!maxShown.isEmpty());
        // A box drawn with the right button zooms to it.
        QTest::mousePress(&plot(), Qt::RightButton, {}, pointAt(1));
        QTest::mouseMove(&plot(), pointAt(2));
        QTest::mouseRelease(&plot(), Qt::RightButton, {}, pointAt(2));
        QVERIFY2(std::abs(view.start() - 1) < 0.05 && std::abs(view.end() - 2) < 0.05,
                 qPrintable(QStringLiteral("%1 %2").arg(view.start()).arg(view.end())));
    }

    // Hiding a channel and moving one into a new area change the plots' areas.
    void channelsMoveBetweenAreas() {
        openWindow(m_plain.path, QString());
        QCOMPARE(plot().areaRects().size(), 3u);
        auto* area = m_window->findChild<QComboBox*>(QStringLiteral("reviewArea_speed"));
        QVERIFY(area);
        QCOMPARE(area->count(), 4); // three areas and "new"
        area->activated(3);
        QCOMPARE(plot().areaRects().size(), 4u);
        QCOMPARE(m_review->view().areaOf(1), std::optional<size_t>(3));
        table(*m_window).item(3, 0)->setCheckState(Qt::Unchecked);
        QCOMPARE(plot().areaRects().size(), 3u);
        QVERIFY(!m_review->view().isShown(3));
    }

    // The CSV a spreadsheet of the user's language opens, and the PNG of the plots.
    void exportsInBothLanguages_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("lambdaAtOne");
        QTest::newRow("French") << "fr"
                                << ";"
                                << "0,85";
        QTest::newRow("English") << "en"
                                 << ","
                                 << "0.85";
    }
    void exportsInBothLanguages() {
        QFETCH(QString, language);
        QFETCH(QString, separator);
        QFETCH(QString, lambdaAtOne);
        applyLanguage(language);
        openWindow(m_plain.path, QString());
        m_review->view().setShown(1, false);
        m_review->viewChanged();
        m_saveTo = m_dir.filePath(QStringLiteral("shown-%1.csv").arg(language));
        m_window->exportCsv(true);
        QVERIFY2(m_window->notice().contains(m_saveTo), qPrintable(m_window->notice()));
        QList<QStringList> shown = rows(readFile(m_saveTo), separator.front());
        QCOMPARE(shown.size(), 11);
        QCOMPARE(shown[0].size(), 4); // time, rpm, lambda, coolant
        QCOMPARE(shown[3][2], lambdaAtOne);
        QCOMPARE(shown[4][1], QString()); // the rpm gap stays empty
        m_saveTo = m_dir.filePath(QStringLiteral("all-%1.csv").arg(language));
        m_window->exportCsv(false);
        QCOMPARE(rows(readFile(m_saveTo), separator.front())[0].size(), 6);
        m_saveTo = m_dir.filePath(QStringLiteral("plots-%1.png").arg(language));
        m_window->exportPng();
        QImage image(m_saveTo);
        QCOMPARE(image.size(), plot().size() * 2);
        m_saveTo = QStringLiteral("/nonexistent-folder/x.csv");
        m_window->exportCsv(true);
        QVERIFY2(m_window->notice().contains(QStringLiteral("/nonexistent-folder/x.csv")),
                 qPrintable(m_window->notice()));
    }

    void aNewLanguageChangesTheTexts() {
        openWindow(m_plain.path, QString());
        auto* details = m_window->findChild<QPushButton*>(QStringLiteral("reviewDetailsButton"));
        QCOMPARE(details->text(), QStringLiteral("CODES · RATÉS"));
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(details->text(), QStringLiteral("CODES · MISFIRES"));
        QCOMPARE(table(*m_window).horizontalHeaderItem(0)->text(), QStringLiteral("Channel"));
        QCOMPARE(table(*m_window).item(2, 2)->text(),
                 QStringLiteral("0.850")); // the cursor on the first marker (1.2 s)
    }

    void detailsHoldCodesFreezeFrameMisfiresAndMarkers() {
        openWindow(m_plain.path, QString());
        m_window->showDetails();
        auto* text = m_window->findChild<QLabel*>(QStringLiteral("reviewDetailsText"));
        QVERIFY(text);
        for (const char* part : {"P0171", "Mélange trop pauvre", "Voyant moteur allumé", "Cylindre 1 : 3",
                                 "rpm : 2400", "Signalé par le client", "0:03,4"})
            QVERIFY2(text->text().contains(QString::fromUtf8(part)), part);
    }

    // "RAPPORT PDF" in the review writes the report of the drive on show: the
    // same document the log itself gives (its customer, car, codes and
    // plots), in the window's language; a cancelled choice writes nothing.
    void pdfReportOfTheDriveOnShow_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("button");
        QTest::newRow("French") << "fr"
                                << "RAPPORT PDF";
        QTest::newRow("English") << "en"
                                 << "PDF REPORT";
    }
    void pdfReportOfTheDriveOnShow() {
        QFETCH(QString, language);
        QFETCH(QString, button);
        if (!QFileInfo::exists(QStringLiteral("/usr/bin/pdftotext")))
            QFAIL("pdftotext is missing: scripts/setup installs poppler-utils");
        applyLanguage(language);
        openWindow(m_sealed.path, m_keys.privatePath);
        QVERIFY(m_review->loaded().wholeDrive());
        auto* pdf = m_window->findChild<QPushButton*>(QStringLiteral("reviewPdfButton"));
        QVERIFY(pdf && pdf->isEnabled());
        QCOMPARE(pdf->text(), button);

        const QStringList before = QDir(m_dir.path()).entryList({QStringLiteral("*.pdf")});
        m_saveTo.clear();
        QTest::mouseClick(pdf, Qt::LeftButton);
        QCOMPARE(QDir(m_dir.path()).entryList({QStringLiteral("*.pdf")}), before);

        m_saveTo = m_dir.filePath(QStringLiteral("review-%1.pdf").arg(language));
        QTest::mouseClick(pdf, Qt::LeftButton);
        QVERIFY2(m_window->notice().contains(m_saveTo), qPrintable(m_window->notice()));
        const QString text = pdfText(m_saveTo);
        for (const char* part : {"Léa Martin", "1QEME85DEMO000085", "PEUGEOT", "P0171"})
            QVERIFY2(text.contains(QString::fromUtf8(part)), part);
        loadFonts();
        const QString direct = m_dir.filePath(QStringLiteral("direct-%1.pdf").arg(language));
        savePdfReport(renderPdfReport(reportInputFromLog(logObject(reviewDrive())),
                                      PdfReportFonts{titleFamily(), bodyFamily()}),
                      direct);
        QCOMPARE(text, pdfText(direct));

        // A file already there is never replaced: the report asks again, and a
        // cancelled second choice leaves the first file as it was.
        const QByteArray first = readFile(m_saveTo);
        int asked = 0;
        ReviewWindow::Choosers again = choosers();
        again.report.choosePath = [this, &asked](QWidget*, const QString&) {
            return ++asked == 1 ? m_saveTo : QString();
        };
        ReviewWindow second(*m_review, again);
        second.saveReport();
        QCOMPARE(asked, 2);
        QCOMPARE(readFile(m_saveTo), first);
    }

    // A review deleted while its log still loads: the load ends without
    // touching it (under the sanitizers a touch is a failure), and the next
    // one opens as usual.
    void closingWhileLoadingIsSafe() {
        auto review = std::make_unique<DriveReview>(m_keys.privatePath);
        QCoro::Task<> loading = review->open(m_sealed.path);
        QCOMPARE(review->state(), DriveReview::State::loading);
        review.reset();
        QCoro::waitFor(std::move(loading));
        openWindow(m_sealed.path, m_keys.privatePath);
        QVERIFY(m_review->loaded().wholeDrive());
    }
};

class ThemedApplication : public QApplication {
public:
    ThemedApplication(int& argc, char** argv) : QApplication(argc, argv) { theme::apply(*this); }
};

QEM_TEST_MAIN_WITH(ThemedApplication, TestReviewScreen)
#include "test_review_screen.moc"
