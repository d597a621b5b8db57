// The tuned-car badge of the VinBar, the banner and flag button of the vehicle
// details, and the flag dialog, with a controller signed in at the local backend.

#include "await.h"
#include "backend_fixture.h"
#include "cloud/account_session.h"
#include "cloud/cloud_config.h"
#include "connection/vehicle_connection.h"
#include "controller_timings.h"
#include "core/texts.h"
#include "host_window.h"
#include "json_compare.h"
#include "local_backend.h"
#include "shell/app_controller.h"
#include "shell/ui/screen_objects.h"
#include "shell/ui/top_bar.h"
#include "telemetry_events.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/fonts.h"
#include "ui/shell_actions.h"
#include "vehicle/tuned_vehicles.h"
#include "vehicle/ui/flag_vehicle_dialog.h"
#include "vehicle/ui/vehicle_details_dialog.h"
#include "vehicle/ui/vin_bar.h"
#include "vehicle_services.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using qem_backend::Fault;
using qem_backend::json;
using qem_backend::LocalBackend;
using namespace std::chrono_literals;

namespace {

// The simulator's car, which the local vPIC server decodes.
const QString kVin = QStringLiteral("1QEME85DEMO000085");
const std::string kStaff = "atelier@qem.test";
const std::string kCustomer = "client@qem.test";
const std::string kPassword = "Passw0rd-qem!";

class FakeShell : public ShellActions {
public:
    void showNotice(const QString&, std::chrono::milliseconds, std::optional<NoticeAction>) override {}
    void openConnectionDialog() override {}
};

template <typename T> QList<T*> visibleChildren(QWidget* parent, const QString& name) {
    QList<T*> found;
    for (T* child : parent->findChildren<T*>(name))
        if (child->isVisibleTo(parent))
            found << child;
    return found;
}

QList<ModuleCalibration> twoModules() {
    return {
        {QStringLiteral("Engine"), {{QString(), QStringLiteral("12654321"), QStringLiteral("A1B2C3D4")}}, {}},
        {QStringLiteral("Transmission"),
         {{QString(), QStringLiteral("24259876"), QStringLiteral("5E6F7A8B")}},
         {}}};
}

} // namespace

class TestTunedScreens : public QObject {
    Q_OBJECT

    LocalBackend m_backend;
    QTemporaryDir m_configFolder;
    AppController* m_controller = nullptr;
    QWidget* m_window = nullptr;
    FakeShell m_shell;

    QString text(QWidget* parent, const char* name) {
        const auto labels = visibleChildren<QLabel>(parent, QLatin1String(name));
        return labels.isEmpty() ? QString() : labels.first()->text();
    }
    QString buttonText(QWidget* parent, const char* name) {
        const auto found = visibleChildren<QPushButton>(parent, QLatin1String(name));
        return found.isEmpty() ? QString() : found.first()->text();
    }

    void signInAs(const QString& who) {
        AccountSession& session = m_controller->session();
        if (session.isSignedIn())
            qem_test::await(session.signOut());
        if (who == QLatin1String("staff"))
            qem_test::await(
                session.signIn(QString::fromStdString(kStaff), QString::fromStdString(kPassword)));
        else if (who == QLatin1String("customer"))
            qem_test::await(
                session.signIn(QString::fromStdString(kCustomer), QString::fromStdString(kPassword)));
        QCOMPARE(m_controller->session().isStaff(), who == QLatin1String("staff"));
    }

    std::vector<qem_backend::RpcCall> callsTo(const std::string& fn) const {
        std::vector<qem_backend::RpcCall> found;
        for (const auto& call : m_backend.rpcCalls())
            if (call.fn == fn)
                found.push_back(call);
        return found;
    }

    VehicleDetailsDialog* openDetails() {
        auto* dialog = new VehicleDetailsDialog(vehicleObjects(*m_controller), m_shell, m_window);
        dialog->open();
        return dialog;
    }

    FlagVehicleDialog* flagDialog() {
        const auto dialogs = m_window->findChildren<FlagVehicleDialog*>();
        return dialogs.isEmpty() ? nullptr : dialogs.first();
    }

    // SAVE, the dialog closes, and the one flag call's "p".
    json saveAndTakeTheFlag(QPointer<FlagVehicleDialog>& dialog) {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("flagSaveButton")), Qt::LeftButton);
        if (!QTest::qWaitFor([&dialog] { return !dialog; }))
            return nullptr;
        const auto flags = callsTo("flag_qem_vehicle");
        return flags.size() == 1 ? flags[0].body["p"] : json(nullptr);
    }

private slots:
    void initTestCase() {
        loadFonts();
        // The desktop's keyring is never touched: the session uses its private file.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_configFolder.path()));
        QVERIFY(m_backend.start());
        m_backend.addUser({{}, kStaff, kPassword, "Atelier QEM", "", true, true});
        m_backend.addUser({{}, kCustomer, kPassword, "Client", "", false, true});
        qem_test::useLocalBackend(m_backend, m_configFolder.path());
        qem_test::useLocalVehicleServices(m_backend);
        m_backend.withState([](qem_backend::State& state) {
            qem_backend::loadVehicleSamples(state.vehicles);
            return 0;
        });
        m_controller = new AppController(qem_test::shortControllerTimings(), this);
        qem_test::await(m_controller->waitInitialised());
        m_window = qem_test::showHostWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    void cleanupTestCase() { delete m_window; }

    void init() {
        applyLanguage(QStringLiteral("en"));
        m_backend.setRefusing(false);
        m_backend.clearFaults();
        m_backend.withState([](qem_backend::State& state) {
            state.rpcCalls.clear();
            return 0;
        });
        m_backend.clearTunedVehicles();
        m_controller->connection().setVehicleIdentity(kVin, twoModules());
        m_controller->tuned().clear();
    }

    void cleanup() {
        for (Overlay* overlay : m_window->findChildren<Overlay*>())
            delete overlay;
    }

    void badgeBannerAndFlagButtonFollowTheAccount_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("reply"); // empty: no status
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("toolTip");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("flagButton");
        const QString match = QStringLiteral(R"({"qem":true,"cal_match":true,"tune":"E85"})");
        const QString mismatch = QStringLiteral(R"({"qem":true,"cal_match":false,"tune":"E85"})");
        const QString unknown = QStringLiteral(R"({"qem":true,"tune":"E85"})");
        const QString tuned = QStringLiteral("Vehicle tuned by QEM Zezidevevav.");
        const QString tunedE85 = QStringLiteral("Vehicle tuned by QEM Zezidevevav (E85).");
        const QString changed = QStringLiteral(
            "QEM vehicle — the calibration read no longer matches the one recorded when it was flagged.");
        QTest::newRow("signed out, match") << "nobody" << match << "QEM TUNED" << false << tuned << "";
        QTest::newRow("signed out, mismatch") << "nobody" << mismatch << "" << false << ""
                                              << "";
        QTest::newRow("customer, match") << "customer" << match << "QEM TUNED" << false << tuned << "";
        QTest::newRow("customer, not compared")
            << "customer" << unknown << "QEM TUNED" << false << tuned << "";
        QTest::newRow("customer, mismatch") << "customer" << mismatch << "" << false << ""
                                            << "";
        QTest::newRow("customer, not flagged") << "customer"
                                               << ""
                                               << "" << false << ""
                                               << "";
        QTest::newRow("staff, match") << "staff" << match << "QEM TUNED" << true << tunedE85 << "QEM VEHICLE";
        QTest::newRow("staff, not compared")
            << "staff" << unknown << "QEM TUNED" << true << tunedE85 << "QEM VEHICLE";
        QTest::newRow("staff, mismatch")
            << "staff" << mismatch << "CALIBRATION CHANGED" << true << changed << "QEM VEHICLE";
        QTest::newRow("staff, not flagged") << "staff"
                                            << ""
                                            << "" << false << ""
                                            << "FLAG AS QEM VEHICLE";
    }
    void badgeBannerAndFlagButtonFollowTheAccount() {
        QFETCH(QString, account);
        QFETCH(QString, reply);
        QFETCH(QString, badge);
        QFETCH(bool, toolTip);
        QFETCH(QString, banner);
        QFETCH(QString, flagButton);
        signInAs(account);
        if (!reply.isEmpty())
            m_controller->tuned().setStatus(TunedVehicleStatus::fromReply(json::parse(reply.toStdString())));
        VinBar bar(vehicleObjects(*m_controller), m_shell);
        bar.refresh();
        const auto badges = visibleChildren<QWidget>(&bar, QStringLiteral("tunedBadge"));
        QCOMPARE(badges.isEmpty(), badge.isEmpty());
        QCOMPARE(text(&bar, "tunedBadgeText"), badge);
        if (!badges.isEmpty())
            QCOMPARE(!badges.first()->toolTip().isEmpty(), toolTip);

        VehicleDetailsDialog* dialog = openDetails();
        QCOMPARE(text(dialog, "tunedBannerText"), banner);
        QCOMPARE(visibleChildren<QWidget>(dialog, QStringLiteral("tunedBanner")).isEmpty(), banner.isEmpty());
        QCOMPARE(buttonText(dialog, "flagButton"), flagButton);
    }

    void flagButtonNeedsAFullVin() {
        signInAs(QStringLiteral("staff"));
        m_controller->connection().setVehicleIdentity(kVin.left(16), {});
        VehicleDetailsDialog* dialog = openDetails();
        QVERIFY(buttonText(dialog, "flagButton").isEmpty());
    }

    void connectionAsksAndANewOneClears() {
        signInAs(QStringLiteral("customer"));
        m_backend.setTunedVehicle(kVin.toStdString(), {{"tune", "E85"}, {"mode", "atelier"}});
        VinBar bar(vehicleObjects(*m_controller), m_shell);
        emit m_controller->connection().connectedOn(QStringLiteral("COM4"));
        QTRY_VERIFY(m_controller->tuned().status());
        QCOMPARE(callsTo("qem_vehicle_status").size(), std::size_t(1));
        QEM_COMPARE_JSON(qem_test::eventsNamed(*m_controller, "vehicule_qem").back(),
                         json({{"vin", kVin.toStdString()}, {"carto_identique", nullptr}}));
        bar.refresh();
        QCOMPARE(text(&bar, "tunedBadgeText"), QStringLiteral("QEM TUNED"));
        emit m_controller->connection().vehicleReset();
        QVERIFY(!m_controller->tuned().status());
        bar.refresh();
        QVERIFY(visibleChildren<QWidget>(&bar, QStringLiteral("tunedBadge")).isEmpty());
    }

    void demoCarShowsItsStatusWithoutAsking() {
        signInAs(QStringLiteral("staff"));
        qem_test::await(m_controller->connection().startDemo());
        QVERIFY(m_controller->tuned().status());
        QEM_COMPARE_JSON(m_controller->tuned().status()->reply,
                         json::parse(R"({"qem":true,"tune":"E85","mode":"atelier","cal_match":true})"));
        VinBar bar(vehicleObjects(*m_controller), m_shell);
        bar.refresh();
        QCOMPARE(text(&bar, "tunedBadgeText"), QStringLiteral("QEM TUNED"));
        QCOMPARE(visibleChildren<QWidget>(&bar, QStringLiteral("tunedBadge")).first()->toolTip(),
                 QStringLiteral("Vehicle tuned by QEM Zezidevevav\nE85"));
        qem_test::await(m_controller->connection().disconnect());
        QTest::qWait(50);
        QVERIFY(callsTo("qem_vehicle_status").empty());
    }

    // The busiest top bar at 1280 px, in French: a staff account, a car whose
    // calibration changed, its decoded title, a recording. Nothing that
    // informs is cut: words whole, a long title elided with its tooltip.
    void topBarAt1280KeepsEverythingThatInforms_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QString>("tab");
        QTest::newRow("fr") << "fr"
                            << "MODE DÉMO"
                            << "CARTO MODIFIÉE"
                            << "TABLEAU DE BORD";
        QTest::newRow("en") << "en"
                            << "DEMO MODE"
                            << "CALIBRATION CHANGED"
                            << "DASHBOARD";
    }
    void topBarAt1280KeepsEverythingThatInforms() {
        QFETCH(QString, language);
        QFETCH(QString, chip);
        QFETCH(QString, badge);
        QFETCH(QString, tab);
        applyLanguage(language);
        signInAs(QStringLiteral("staff"));
        qem_test::await(m_controller->connection().startDemo());
        m_controller->setSimpleMode(false);
        m_controller->connection().setVehicleIdentity(kVin, twoModules());
        qem_test::await(m_controller->vehicleInfo().vehicleInfoForCurrentVin());
        m_controller->tuned().setStatus(
            TunedVehicleStatus::fromReply(json::parse(R"({"qem": true, "cal_match": false})")));
        qem_test::await(m_controller->recorder().startRecording());
        QVERIFY(m_controller->recorder().isRecording());

        TopBar bar(*m_controller, m_shell);
        bar.resize(1280, 64);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        bar.refresh(0);
        QCoreApplication::processEvents();
        QVERIFY(!bar.isCompact());
        QCOMPARE(buttonText(&bar, "statusChip"), chip);
        QCOMPARE(text(&bar, "tunedBadgeText"), badge);
        QCOMPARE(buttonText(&bar, "tab0"), tab);
        for (QWidget* widget : bar.findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(&bar))
                continue;
            const QRect inBar(widget->mapTo(&bar, QPoint(0, 0)), widget->size());
            QVERIFY2(inBar.right() < bar.width() && inBar.left() >= 0, qPrintable(widget->objectName()));
            // Each piece gets the width its whole text needs.
            if (qobject_cast<QLabel*>(widget) || qobject_cast<QPushButton*>(widget))
                QVERIFY2(widget->width() >= widget->sizeHint().width(),
                         qPrintable(QStringLiteral("%1: %2 < %3")
                                        .arg(widget->objectName())
                                        .arg(widget->width())
                                        .arg(widget->sizeHint().width())));
        }
        // The staff's inbox tab is there too, its name at least in its tooltip.
        const auto* inbox = bar.findChild<QPushButton*>(QStringLiteral("tab3"));
        QVERIFY(inbox && inbox->isVisibleTo(&bar));
        const QString inboxName =
            language == QLatin1String("fr") ? QStringLiteral("RÉCEPTION") : QStringLiteral("INBOX");
        QVERIFY2((inbox->text() + inbox->toolTip()).contains(inboxName), qPrintable(inbox->text()));
        const auto* details =
            visibleChildren<QPushButton>(&bar, QStringLiteral("vehicleDetailsButton")).first();
        const QString title = m_controller->vehicleInfo().current()->title();
        QVERIFY(!title.isEmpty());
        if (details->text() != title) {
            QVERIFY2(details->text().endsWith(QStringLiteral("…")), qPrintable(details->text()));
            QCOMPARE(details->toolTip(), title);
        }
        qem_test::await(m_controller->recorder().stopRecording());
        qem_test::await(m_controller->connection().disconnect());
        m_controller->setSimpleMode(true);
    }

    void flagDialogSavesAndTheDetailsRedraw_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("remote");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("button");
        QTest::newRow("en")
            << "en"
            << "Flag as QEM vehicle"
            << "2 modules read: their Cal ID / CVN become the reference of the QEM calibration."
            << "Remote"
            << "Vehicle tuned by QEM Zezidevevav (E85 stage 1)."
            << "QEM VEHICLE";
        QTest::newRow("fr")
            << "fr"
            << "Marquer comme véhicule QEM"
            << "2 calculateurs lus : leurs Cal ID / CVN deviennent la référence de la carto QEM."
            << "À distance"
            << "Véhicule reprogrammé par QEM Zezidevevav (E85 stage 1)."
            << "VÉHICULE QEM";
    }
    void flagDialogSavesAndTheDetailsRedraw() {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, info);
        QFETCH(QString, remote);
        QFETCH(QString, banner);
        QFETCH(QString, button);
        signInAs(QStringLiteral("staff"));
        applyLanguage(language);
        VehicleDetailsDialog* details = openDetails();
        QTRY_VERIFY(!text(details, "detailsVehicleTitle").isEmpty());
        QTest::mouseClick(visibleChildren<QPushButton>(details, QStringLiteral("flagButton")).first(),
                          Qt::LeftButton);
        QPointer<FlagVehicleDialog> dialog = flagDialog();
        QVERIFY(dialog);
        QCOMPARE(text(dialog, "flagTitle"), title);
        QCOMPARE(text(dialog, "flagVin"), kVin);
        QCOMPARE(text(dialog, "flagInfo"), info);
        QVERIFY(text(dialog, "flagError").isEmpty());
        // The label starts with the decoded car's title.
        auto* label = dialog->findChild<QLineEdit*>(QStringLiteral("labelField"));
        QCOMPARE(label->text(), QStringLiteral("CHEVROLET Silverado 1500 2016 LT"));
        label->setText(QStringLiteral("  Silverado E85 "));
        dialog->findChild<QLineEdit*>(QStringLiteral("tuneField"))->setText(QStringLiteral(" E85 stage 1 "));
        dialog->findChild<QLineEdit*>(QStringLiteral("ownerField"))->setText(QStringLiteral("Jean Dupont"));
        auto* remoteButton = dialog->findChild<QPushButton*>(QStringLiteral("modeRemote"));
        QCOMPARE(remoteButton->text(), remote);
        QVERIFY(dialog->findChild<QPushButton*>(QStringLiteral("modeShop"))->isChecked());
        QTest::mouseClick(remoteButton, Qt::LeftButton);
        const json p = saveAndTakeTheFlag(dialog);
        QVERIFY2(p.is_object(), "no single flag call after SAVE");
        QEM_COMPARE_JSON(p["label"], "Silverado E85");
        QEM_COMPARE_JSON(p["tune"], "E85 stage 1");
        QEM_COMPARE_JSON(p["owner_name"], "Jean Dupont");
        QEM_COMPARE_JSON(p["note"], "");
        QEM_COMPARE_JSON(p["mode"], "distance");
        QCOMPARE(p["calibration"].size(), std::size_t(2));
        // The details show the record the backend now holds.
        QCOMPARE(text(details, "tunedBannerText"), banner);
        QCOMPARE(buttonText(details, "flagButton"), button);
        QCOMPARE(m_controller->tuned().status()->calibrationMatches(), std::optional(true));
    }

    // Updating a flagged car (the tune changed) starts from its record: its
    // customer, note, mode and date stay unless the staff member changes them.
    void anUpdateStartsFromTheRecordAndKeepsWhatItHolds() {
        m_backend.setTunedVehicle(kVin.toStdString(), {{"label", "Silverado E85"},
                                                       {"owner_name", "Jean Dupont"},
                                                       {"tune", "E85"},
                                                       {"note", "cale 2"},
                                                       {"mode", "distance"},
                                                       {"tuned_at", "2024-05-03"}});
        signInAs(QStringLiteral("staff"));
        qem_test::await(m_controller->tuned().refreshTunedStatus());
        QVERIFY(m_controller->tuned().status());
        VehicleDetailsDialog* details = openDetails();
        QTRY_VERIFY(!text(details, "detailsVehicleTitle").isEmpty());
        QTest::mouseClick(visibleChildren<QPushButton>(details, QStringLiteral("flagButton")).first(),
                          Qt::LeftButton);
        QPointer<FlagVehicleDialog> dialog = flagDialog();
        QVERIFY(dialog);
        QCOMPARE(text(dialog, "flagTitle"), QStringLiteral("Update the QEM vehicle"));
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("labelField"))->text(),
                 QStringLiteral("Silverado E85"));
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("ownerField"))->text(),
                 QStringLiteral("Jean Dupont"));
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("noteField"))->text(),
                 QStringLiteral("cale 2"));
        QVERIFY(dialog->findChild<QPushButton*>(QStringLiteral("modeRemote"))->isChecked());
        dialog->findChild<QLineEdit*>(QStringLiteral("tuneField"))->setText(QStringLiteral("E85 stage 2"));
        const json p = saveAndTakeTheFlag(dialog);
        QVERIFY2(p.is_object(), "no single flag call after SAVE");
        QEM_COMPARE_JSON(p["tune"], "E85 stage 2");
        QEM_COMPARE_JSON(p["owner_name"], "Jean Dupont");
        QEM_COMPARE_JSON(p["note"], "cale 2");
        QEM_COMPARE_JSON(p["mode"], "distance");
        QEM_COMPARE_JSON(p["tuned_at"], "2024-05-03");
    }

    void flagRefusalShowsInTheDialog_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("error");
        QTest::newRow("customer, en")
            << "en"
            << "customer"
            << "Refused by the QEM database (QEM staff only): 403 permission denied: QEM staff only";
        QTest::newRow("customer, fr")
            << "fr"
            << "customer"
            << "Refusé par la base QEM (réservé à l'équipe QEM) : 403 permission denied: QEM staff only";
        QTest::newRow("offline, en") << "en"
                                     << "offline"
                                     << "No Internet connection.";
        QTest::newRow("offline, fr") << "fr"
                                     << "offline"
                                     << "Pas de connexion Internet.";
        QTest::newRow("signed out, en") << "en"
                                        << "nobody"
                                        << "not connected to the QEM database";
        QTest::newRow("signed out, fr") << "fr"
                                        << "nobody"
                                        << "non connecté à la base QEM";
    }
    void flagRefusalShowsInTheDialog() {
        QFETCH(QString, language);
        QFETCH(QString, situation);
        QFETCH(QString, error);
        signInAs(situation == QLatin1String("offline") ? QStringLiteral("staff") : situation);
        if (situation == QLatin1String("offline"))
            m_backend.setRefusing(true);
        applyLanguage(language);
        auto* dialog = new FlagVehicleDialog(m_controller->tuned(), m_controller->connection(),
                                             QStringLiteral("Camaro"), m_window);
        dialog->open();
        auto* save = dialog->findChild<QPushButton*>(QStringLiteral("flagSaveButton"));
        const QString saveText = save->text();
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_VERIFY(!text(dialog, "flagError").isEmpty());
        QVERIFY2(text(dialog, "flagError").startsWith(error), qPrintable(text(dialog, "flagError")));
        QVERIFY(dialog->isVisible());
        QVERIFY(save->isEnabled());
        QCOMPARE(save->text(), saveText);
        QVERIFY(dialog->findChild<QPushButton*>(QStringLiteral("flagCancelButton"))->isEnabled());
        QVERIFY(!m_controller->tuned().status());
    }

    void savingDisablesTheButtonsAndClosingMeanwhileIsSafe() {
        signInAs(QStringLiteral("staff"));
        Fault slow;
        slow.delay = 400ms;
        m_backend.setFault("/rest/v1/rpc/flag_qem_vehicle", slow);
        QPointer<FlagVehicleDialog> dialog = new FlagVehicleDialog(
            m_controller->tuned(), m_controller->connection(), QStringLiteral("Camaro"), m_window);
        dialog->open();
        auto* save = dialog->findChild<QPushButton*>(QStringLiteral("flagSaveButton"));
        QTest::mouseClick(save, Qt::LeftButton);
        QVERIFY(dialog->isSaving());
        QVERIFY(!save->isEnabled());
        QCOMPARE(save->text(), QStringLiteral("…"));
        QVERIFY(!dialog->findChild<QPushButton*>(QStringLiteral("flagCancelButton"))->isEnabled());
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!dialog);
        // The car is recorded all the same, and its status follows.
        QTRY_VERIFY(m_controller->tuned().status());
        QCOMPARE(callsTo("flag_qem_vehicle").size(), std::size_t(1));
    }
};

QEM_WIDGET_TEST_MAIN(TestTunedScreens)
#include "test_tuned_screens.moc"
