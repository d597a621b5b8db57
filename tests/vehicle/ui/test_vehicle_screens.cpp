// The VinBar's second row, the vehicle details dialog and the recalls and
// bulletins dialog, against the local vPIC and NHTSA server.

#include "await.h"
#include "connection/vehicle_connection.h"
#include "controller_timings.h"
#include "core/texts.h"
#include "host_window.h"
#include "local_backend.h"
#include "shell/app_controller.h"
#include "shell/ui/screen_objects.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/fonts.h"
#include "ui/shell_actions.h"
#include "vehicle/ui/recalls_dialog.h"
#include "vehicle/ui/vehicle_details_dialog.h"
#include "vehicle/ui/vin_bar.h"
#include "vehicle/vehicle_info_store.h"
#include "vehicle_services.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using qem_backend::Fault;
using qem_backend::json;
using qem_backend::LocalBackend;
using namespace std::chrono_literals;

namespace {

const QString kDemoVin = QStringLiteral("1QEME85DEMO000085");

class FakeShell : public ShellActions {
public:
    QStringList notices;
    void showNotice(const QString& text, std::chrono::milliseconds, std::optional<NoticeAction>) override {
        notices << text;
    }
    void openConnectionDialog() override {}
};

// Stands in for the browser: records the web addresses handed to it.
class BrowserCatcher : public QObject {
    Q_OBJECT
public:
    BrowserCatcher() {
        for (const char* scheme : {"https", "http", "file", "javascript"})
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
    }
    ~BrowserCatcher() override {
        for (const char* scheme : {"https", "http", "file", "javascript"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }
};

template <typename T> QList<T*> visibleChildren(QWidget* parent, const QString& name) {
    QList<T*> found;
    for (T* child : parent->findChildren<T*>(name))
        if (child->isVisibleTo(parent))
            found << child;
    return found;
}

} // namespace

class TestVehicleScreens : public QObject {
    Q_OBJECT

    LocalBackend m_server;
    AppController* m_controller = nullptr;
    QWidget* m_window = nullptr;
    FakeShell m_shell;

    QString text(QWidget* parent, const char* name) {
        const auto labels = visibleChildren<QLabel>(parent, QLatin1String(name));
        return labels.isEmpty() ? QString() : labels.first()->text();
    }

    void connectCar(const std::optional<QString>& vin) {
        m_controller->connection().setVehicleIdentity(vin, {});
        m_controller->vehicleInfo().clear();
    }

    // Saves what a dialog looks like, for the README's screenshots.
    void shoot(const QString& name) {
        const QString folder = qEnvironmentVariable("QEM_SHOT_DIR");
        if (folder.isEmpty())
            return;
        QTest::qWait(100);
        m_window->grab().save(folder + u'/' + name + QStringLiteral(".png"));
    }

private slots:
    void initTestCase() {
        loadFonts();
        QVERIFY(m_server.start());
        qem_test::useLocalVehicleServices(m_server);
        m_controller = new AppController(qem_test::shortControllerTimings(), this);
        qem_test::await(m_controller->waitInitialised());
        m_window = qem_test::showHostWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanupTestCase() { delete m_window; }

    void init() {
        applyLanguage(QStringLiteral("en"));
        qem_test::clearDataFolder();
        qem_test::resetVehicleServices(m_server);
        m_shell.notices.clear();
        connectCar(kDemoVin);
    }

    void cleanup() {
        for (Overlay* overlay : m_window->findChildren<Overlay*>())
            delete overlay;
    }

    void detailsShowTheRecordInTheUsersLanguage_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("firstLabel");
        QTest::addColumn<QString>("recalls");
        QTest::newRow("fr") << "fr"
                            << "DÉTAILS DU VÉHICULE"
                            << "Marque"
                            << "RAPPELS ET BULLETINS";
        QTest::newRow("en") << "en"
                            << "VEHICLE DETAILS"
                            << "Make"
                            << "RECALLS AND BULLETINS";
    }
    void detailsShowTheRecordInTheUsersLanguage() {
        QFETCH(QString, language);
        QFETCH(QString, heading);
        QFETCH(QString, firstLabel);
        QFETCH(QString, recalls);
        applyLanguage(language);
        auto* dialog = new VehicleDetailsDialog(vehicleObjects(*m_controller), m_shell, m_window);
        dialog->open();
        QVERIFY(!visibleChildren<QWidget>(dialog, QStringLiteral("detailsBusy")).isEmpty());
        QTRY_VERIFY(!visibleChildren<QWidget>(dialog, QStringLiteral("detailsFields")).isEmpty());
        QCOMPARE(text(dialog, "detailsTitle"), heading);
        // The dialog names the car in full: it is opened on purpose.
        QCOMPARE(text(dialog, "detailsVin"), kDemoVin);
        QCOMPARE(text(dialog, "detailsVehicleTitle"), QStringLiteral("CHEVROLET Silverado 1500 2016 LT"));
        QCOMPARE(text(dialog, "fieldLabel"), firstLabel);
        QCOMPARE(visibleChildren<QLabel>(dialog, QStringLiteral("fieldLabel")).size(), 18);
        QVERIFY(text(dialog, "detailsNote").isEmpty());
        QCOMPARE(visibleChildren<QPushButton>(dialog, QStringLiteral("recallsButton")).first()->text(),
                 recalls);
        QCOMPARE(m_controller->vehicleInfo().current()->make(), QStringLiteral("CHEVROLET"));
        shoot(QStringLiteral("vehicle-details-") + language);
    }

    void detailsOfflineOfferARetry() {
        m_server.setRefusing(true);
        auto* dialog = new VehicleDetailsDialog(vehicleObjects(*m_controller), m_shell, m_window);
        dialog->open();
        QTRY_COMPARE(text(dialog, "detailsError"),
                     QStringLiteral("Unable to retrieve the vehicle record: no Internet connection."));
        QVERIFY(visibleChildren<QPushButton>(dialog, QStringLiteral("recallsButton")).isEmpty());
        m_server.setRefusing(false);
        QTest::mouseClick(visibleChildren<QPushButton>(dialog, QStringLiteral("retryButton")).first(),
                          Qt::LeftButton);
        QTRY_VERIFY(!visibleChildren<QWidget>(dialog, QStringLiteral("detailsFields")).isEmpty());
        QVERIFY(text(dialog, "detailsError").isEmpty());
    }

    void detailsOfAnUnknownOrShortVin_data() {
        QTest::addColumn<QString>("vin");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("message");
        QTest::newRow("not in the database")
            << "VF1AAAAA000000000"
            << "detailsNotFound"
            << "This VIN is not in the US database (vehicle not built for the US market?).";
        QTest::newRow("16 characters") << "VF1AAAAA00000000"
                                       << "detailsError"
                                       << "Unable to retrieve the vehicle record: VIN not read.";
    }
    void detailsOfAnUnknownOrShortVin() {
        QFETCH(QString, vin);
        QFETCH(QString, objectName);
        QFETCH(QString, message);
        connectCar(vin);
        auto* dialog = new VehicleDetailsDialog(vehicleObjects(*m_controller), m_shell, m_window);
        dialog->open();
        QTRY_COMPARE(text(dialog, objectName.toLatin1().constData()), message);
        QVERIFY(visibleChildren<QPushButton>(dialog, QStringLiteral("recallsButton")).isEmpty());
    }

    void vinBarNamesTheDecodedCar() {
        VinBar bar(vehicleObjects(*m_controller), m_shell);
        connectCar(std::nullopt);
        bar.refresh();
        QVERIFY(!bar.findChild<QPushButton*>(QStringLiteral("vehicleDetailsButton"))->isVisibleTo(&bar));
        connectCar(kDemoVin);
        bar.refresh();
        auto* details = bar.findChild<QPushButton*>(QStringLiteral("vehicleDetailsButton"));
        QVERIFY(details->isVisibleTo(&bar));
        QCOMPARE(details->text(), QStringLiteral("Vehicle details"));
        qem_test::await(m_controller->vehicleInfo().vehicleInfoForCurrentVin());
        bar.refresh();
        QCOMPARE(details->text(), QStringLiteral("CHEVROLET Silverado 1500 2016 LT"));
        // The title never unmasks the VIN.
        QVERIFY(!bar.findChild<QPushButton*>(QStringLiteral("vinButton"))->text().contains(kDemoVin));
    }

    void recallsAndBulletinsOfTheCar() {
        qem_test::await(m_controller->vehicleInfo().vehicleInfoForCurrentVin());
        auto* dialog = new RecallsBulletinsDialog(m_controller->vehicleInfo(), m_controller->recalls(),
                                                  m_controller->connection(), m_controller->codes(),
                                                  m_controller->telemetry(), m_shell, m_window);
        dialog->open();
        QTRY_COMPARE(visibleChildren<QWidget>(dialog, QStringLiteral("bulletinCard")).size(), 4);
        QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("bulletinsTab"))->text(),
                 QStringLiteral("Technical bulletins (4)"));
        QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("recallsTab"))->text(),
                 QStringLiteral("Safety recalls (2)"));
        // Without a trouble-code reading, no headings.
        QVERIFY(text(dialog, "linkedHeading").isEmpty());
        QCOMPARE(text(dialog, "bulletinNumber"), QStringLiteral("19-NA-031"));
        shoot(QStringLiteral("recalls-bulletins-en"));

        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("recallsTab")), Qt::LeftButton);
        dialog->findChild<QLineEdit*>(QStringLiteral("recallsSearch"))
            ->setText(QStringLiteral(" fuel pump "));
        QTRY_COMPARE(visibleChildren<QWidget>(dialog, QStringLiteral("recallCard")).size(), 1);
        QCOMPARE(text(dialog, "recallNumber"), QStringLiteral("17V197000"));
        dialog->findChild<QLineEdit*>(QStringLiteral("recallsSearch"))
            ->setText(QStringLiteral("nothing like it"));
        QTRY_COMPARE(text(dialog, "noRecalls"), QStringLiteral("No safety recalls."));
    }

    void bulletinDocumentsOpenOnlyOnTheWeb_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("notice");
        QTest::newRow("https") << "https://static.nhtsa.gov/odi/tsbs/2019/MC-10170121-0001.pdf"
                               << "";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "PDF unavailable: address refused (neither http nor https)";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << "PDF unavailable: address refused (neither http nor https)";
        QTest::newRow("none") << ""
                              << "PDF unavailable: document not found";
    }
    void bulletinDocumentsOpenOnlyOnTheWeb() {
        QFETCH(QString, url);
        QFETCH(QString, notice);
        m_server.withState([&url](qem_backend::State& state) {
            json documents = json::array();
            if (!url.isEmpty())
                documents.push_back({{"url", url.toStdString()}});
            state.vehicles.documents[10170121] = json::array(
                {{{"manufacturerCommunications", json::array({{{"associatedDocuments", documents}}})}}});
            return 0;
        });
        BrowserCatcher browser;
        qem_test::await(m_controller->vehicleInfo().vehicleInfoForCurrentVin());
        auto* dialog = new RecallsBulletinsDialog(m_controller->vehicleInfo(), m_controller->recalls(),
                                                  m_controller->connection(), m_controller->codes(),
                                                  m_controller->telemetry(), m_shell, m_window);
        dialog->open();
        QTRY_COMPARE(visibleChildren<QWidget>(dialog, QStringLiteral("bulletinCard")).size(), 4);
        QTest::mouseClick(visibleChildren<QToolButton>(dialog, QStringLiteral("pdfButton")).first(),
                          Qt::LeftButton);
        QTRY_VERIFY(!m_shell.notices.isEmpty() || !browser.urls.isEmpty());
        // The loading mark goes once the document is handed over or refused.
        QTRY_VERIFY(dialog->findChildren<QWidget*>(QStringLiteral("documentBusy")).isEmpty());
        QCOMPARE(m_shell.notices, notice.isEmpty() ? QStringList() : QStringList{notice});
        QCOMPARE(browser.urls, notice.isEmpty() ? QList<QUrl>{QUrl(url)} : QList<QUrl>());
    }

    void refreshOfflineShowsTheErrorAndASlowEarlierLoadNeverWins() {
        qem_test::await(m_controller->vehicleInfo().vehicleInfoForCurrentVin());
        // The first load fails, slowly; the forced reload started meanwhile succeeds.
        Fault slowFailure = Fault::answer(500, "{}");
        slowFailure.delay = 600ms;
        slowFailure.times = 1;
        m_server.setFault("/recalls/recallsByVehicle", slowFailure);
        auto* dialog = new RecallsBulletinsDialog(m_controller->vehicleInfo(), m_controller->recalls(),
                                                  m_controller->connection(), m_controller->codes(),
                                                  m_controller->telemetry(), m_shell, m_window);
        dialog->open();
        QTest::qWait(100);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("refreshButton")), Qt::LeftButton);
        QTRY_COMPARE(visibleChildren<QWidget>(dialog, QStringLiteral("bulletinCard")).size(), 4);
        QTest::qWait(800);
        QVERIFY(text(dialog, "recallsError").isEmpty());
        QCOMPARE(visibleChildren<QWidget>(dialog, QStringLiteral("bulletinCard")).size(), 4);

        // Offline, the cache still answers; REFRESH says why it cannot.
        m_server.setRefusing(true);
        QTest::mouseClick(visibleChildren<QPushButton>(dialog, QStringLiteral("closeButton")).first(),
                          Qt::LeftButton);
        dialog = new RecallsBulletinsDialog(m_controller->vehicleInfo(), m_controller->recalls(),
                                            m_controller->connection(), m_controller->codes(),
                                            m_controller->telemetry(), m_shell, m_window);
        dialog->open();
        QTRY_COMPARE(visibleChildren<QWidget>(dialog, QStringLiteral("bulletinCard")).size(), 4);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("refreshButton")), Qt::LeftButton);
        QTRY_COMPARE(text(dialog, "recallsError"),
                     QStringLiteral("Unable to retrieve the data: no Internet connection."));
        QVERIFY(!visibleChildren<QPushButton>(dialog, QStringLiteral("retryButton")).isEmpty());
    }
};

QEM_WIDGET_TEST_MAIN(TestVehicleScreens)
#include "test_vehicle_screens.moc"
