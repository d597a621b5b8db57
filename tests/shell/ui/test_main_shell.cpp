#include "await.h"
#include "cloud/telemetry.h"
#include "connection/code_readings.h"
#include "connection/ui/connection_dialog.h"
#include "connection/vehicle_connection.h"
#include "controller_timings.h"
#include "core/journals.h"
#include "core/texts.h"
#include "diagnostics/live_state.h"
#include "diagnostics/ui/calibration_panel.h"
#include "diagnostics/ui/dashboard_cards.h"
#include "diagnostics/ui/dashboard_screen.h"
#include "diagnostics/ui/diagnostic_code_card.h"
#include "diagnostics/ui/diagnostic_screen.h"
#include "diagnostics/ui/simple_code_card.h"
#include "diagnostics/ui/tile.h"
#include "fake_ports.h"
#include "recording/log_files.h"
#include "recording/log_object.h"
#include "recording/log_store.h"
#include "recording/recorder.h"
#include "recording/ui/logs_screen.h"
#include "review/drive_review.h"
#include "shell/app_controller.h"
#include "shell/ui/about_dialog.h"
#include "shell/ui/help_menu.h"
#include "shell/ui/main_shell.h"
#include "shell/ui/top_bar.h"
#include "telemetry_events.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/fade_stack.h"
#include "ui/notice_bar.h"
#include "ui/overlay.h"
#include "ui/theme.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

using json = nlohmann::ordered_json;

namespace {

// Stands in for the desktop: records the files and folders handed to it.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }
};

QStringList actionTexts(const QMenu& menu) {
    QStringList texts;
    for (const QAction* action : menu.actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

} // namespace

// The main window's frame: top bar, banner, screen choice, notices, dialog.
class TestMainShell : public QObject {
    Q_OBJECT

    qem_test::FakePorts m_ports; // the dialog's automatic search never reaches real ports
    std::unique_ptr<AppController> m_controller;
    std::unique_ptr<MainShell> m_shell;

    template <typename T = QWidget> T* child(const char* name) {
        auto* found = m_shell->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

    // A shown shell on a still car: the demo starts instead of the start-up
    // dialog's search, then stops, so nothing changes behind the test's back.
    void makeQuietShownShell() {
        m_controller->setArguments({QStringLiteral("--demo")});
        makeShell(true);
        QTRY_COMPARE(m_controller->connection().status(), LinkStatus::demo);
        qem_test::await(m_controller->connection().disconnect());
        // The reading the live demo started ends with its link, dropped or, on
        // a quick run, finished before it: either way start from nothing read.
        QTRY_VERIFY(!m_controller->codes().isBusy());
        m_controller->codes().showStored(std::nullopt, std::nullopt);
        m_controller->notifyNow();
    }

    QMenu* openHelpMenu() {
        QTest::mouseClick(child("helpMenuButton"), Qt::LeftButton);
        auto* menu = child<QMenu>("helpMenu");
        [&] {
            QTRY_VERIFY(menu->isVisible());
        }();
        return menu;
    }

    void choose(QMenu* menu, const char* actionName) {
        QAction* action = menu->findChild<QAction*>(QString::fromLatin1(actionName));
        QVERIFY(action);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QTRY_VERIFY(!menu->isVisible());
    }

    void makeShell(bool show = false) {
        m_shell = std::make_unique<MainShell>(*m_controller);
        m_shell->resize(1600, 900);
        if (show) {
            m_shell->show();
            QVERIFY(QTest::qWaitForWindowExposed(m_shell.get()));
            // The screens not on show follow the first frame.
            QTRY_VERIFY(m_shell->allScreensBuilt());
        }
    }

    template <typename T> int countOf() const { return int(m_shell->findChildren<T*>().size()); }

private slots:
    void init() {
        qem_test::clearDataFolder();
        applyLanguage(QStringLiteral("fr"));
        m_controller = std::make_unique<AppController>(qem_test::shortControllerTimings());
        qem_test::await(m_controller->waitInitialised());
    }

    void cleanup() {
        m_shell.reset();
        qem_test::await(m_controller->connection().disconnect());
        m_controller.reset();
    }

    void screensNotOnShowAreBuiltOnceAfterTheFirstFrame() {
        using Screen = MainShell::Screen;
        makeShell();
        // Only the screen on show comes with the shell.
        QCOMPARE(m_shell->currentScreen()->objectName(), QStringLiteral("simpleScreen"));
        QCOMPARE(countOf<DashboardScreen>(), 0);
        QCOMPARE(countOf<DiagnosticScreen>(), 0);
        QCOMPARE(countOf<LogsScreen>(), 0);
        QVERIFY(!m_shell->allScreensBuilt());

        // Asked for before the first frame, a screen is built then, once.
        QWidget* logs = m_shell->screen(Screen::logs);
        QCOMPARE(logs->objectName(), QStringLiteral("logsScreen"));
        QCOMPARE(m_shell->screen(Screen::logs), logs);
        QCOMPARE(countOf<LogsScreen>(), 1);

        m_shell->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_shell.get()));
        QTRY_VERIFY(m_shell->allScreensBuilt());
        QCOMPARE(countOf<DashboardScreen>(), 1);
        QCOMPARE(countOf<DiagnosticScreen>(), 1);
        QCOMPARE(countOf<LogsScreen>(), 1);
        QCOMPARE(m_shell->screen(Screen::logs), logs);

        // The objects found are the ones the tabs show, kept in the tabs' order.
        auto* stack = m_shell->findChild<FadeStack*>();
        m_controller->setSimpleMode(false);
        m_controller->notifyNow();
        QCOMPARE(stack->currentWidget(), m_shell->findChild<DashboardScreen*>());
        m_shell->selectTab(1);
        QCOMPARE(stack->currentWidget(), m_shell->findChild<DiagnosticScreen*>());
        m_shell->selectTab(2);
        QCOMPARE(stack->currentWidget(), logs);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(stack->widget(i), m_shell->screen(static_cast<Screen>(i)));
    }

    void simpleModeHasNoTabsWhateverTabWasChosen() {
        makeShell();
        m_controller->setSimpleMode(false);
        m_controller->notifyNow();
        QVERIFY(!child<QPushButton>("tab0")->isHidden());
        QCOMPARE(child<QPushButton>("tab0")->text(), QStringLiteral("TABLEAU DE BORD"));
        m_shell->selectTab(1);
        QCOMPARE(m_shell->currentScreen()->objectName(), QStringLiteral("diagnosticScreen"));
        QCOMPARE(qem_test::eventsNamed(*m_controller, "onglet").back().dump(),
                 std::string(R"({"onglet":"diagnostic"})"));

        m_controller->setSimpleMode(true);
        m_controller->notifyNow();
        QVERIFY(child<QPushButton>("tab0")->isHidden());
        QVERIFY(child<QPushButton>("tab1")->isHidden());
        QCOMPARE(m_shell->currentScreen()->objectName(), QStringLiteral("simpleScreen"));
        QCOMPARE(qem_test::eventsNamed(*m_controller, "mode").back().dump(),
                 std::string(R"({"simple":true})"));
        QVERIFY(qem_test::readFile(qem_test::dataFilePath("reglages.json")).contains(R"("simpleMode":true)"));

        // The tab is kept for the next return to advanced mode.
        QTest::mouseClick(child("modeSwitch"), Qt::LeftButton);
        m_controller->notifyNow();
        QVERIFY(!m_controller->simpleMode());
        QCOMPARE(m_shell->currentScreen()->objectName(), QStringLiteral("diagnosticScreen"));
        QCOMPARE(child("modeSwitch")->toolTip(), QStringLiteral("Retour à l'écran simple"));
    }

    void statusChipFollowsTheLink_data() {
        QTest::addColumn<LinkStatus>("status");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("off") << LinkStatus::off << "fr"
                             << "CONNECTER UN VÉHICULE" << theme::idle;
        QTest::newRow("off en") << LinkStatus::off << "en"
                                << "CONNECT A VEHICLE" << theme::idle;
        QTest::newRow("connecting") << LinkStatus::connecting << "fr"
                                    << "CONNEXION…" << theme::connecting;
        QTest::newRow("live without adapter name") << LinkStatus::live << "fr"
                                                   << "EN DIRECT · OBD" << theme::live;
        QTest::newRow("live en") << LinkStatus::live << "en"
                                 << "LIVE · OBD" << theme::live;
        QTest::newRow("demo") << LinkStatus::demo << "fr"
                              << "MODE DÉMO" << theme::accent;
        QTest::newRow("error") << LinkStatus::error << "fr"
                               << "ERREUR — RECONNECTER" << theme::error;
        QTest::newRow("error en") << LinkStatus::error << "en"
                                  << "ERROR — RECONNECT" << theme::error;
        QTest::newRow("replay") << LinkStatus::replay << "fr"
                                << "RELECTURE" << theme::accent;
        QTest::newRow("replay en") << LinkStatus::replay << "en"
                                   << "REPLAY" << theme::accent;
    }

    void statusChipFollowsTheLink() {
        QFETCH(LinkStatus, status);
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        makeShell();
        applyLanguage(language);
        m_controller->connection().setStatus(status, QStringLiteral("Message"));
        m_controller->notifyNow();
        auto* chip = child<QPushButton>("statusChip");
        QCOMPARE(chip->text(), text);
        QCOMPARE(statusChipColour(status), colour);
        QVERIFY(chip->styleSheet().contains(QStringLiteral("color:") + colour.name()));
        QCOMPARE(chip->toolTip(), QStringLiteral("Message"));
    }

    void statusChipNamesTheAdapterAndListsItsDetails() {
        QCOMPARE(statusChipText(LinkStatus::live, QStringLiteral("ELM327 v1.5")),
                 QStringLiteral("EN DIRECT · ELM327 v1.5"));
        // A replay's chip names the drive by its date.
        QCOMPARE(statusChipText(LinkStatus::replay, QStringLiteral("05/03/2026 14:07")),
                 QStringLiteral("RELECTURE · 05/03/2026 14:07"));
        QCOMPARE(statusChipTooltip(QStringLiteral("ELM327 v1.5"), QStringLiteral("ISO 15765-4"),
                                   QStringLiteral("A12345 · USB")),
                 QStringLiteral("ELM327 v1.5\nISO 15765-4\nN° adaptateur : A12345 · USB"));
        QCOMPARE(statusChipTooltip(QString(), std::nullopt, QString()), QString());
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(statusChipTooltip(QString(), std::nullopt, QStringLiteral("A1")),
                 QStringLiteral("Adapter no.: A1"));
    }

    // 523 values in 10 s, 100 requests taking 1.98 s in all.
    void statusChipShowsThePollingRate_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<quint64>("requests");
        QTest::addColumn<QString>("line");
        QTest::newRow("grouped, in French")
            << "fr" << true << quint64(100)
            << "52,3 mises à jour/s · aller-retour 19,8 ms · requêtes groupées";
        QTest::newRow("one request a signal, in English")
            << "en" << false << quint64(100) << "52.3 updates/s · round trip 19.8 ms · one request a signal";
        QTest::newRow("no request answered yet")
            << "en" << true << quint64(0) << "52.3 updates/s · grouped requests";
    }

    void statusChipShowsThePollingRate() {
        QFETCH(QString, language);
        QFETCH(bool, grouped);
        QFETCH(quint64, requests);
        QFETCH(QString, line);
        applyLanguage(language);
        PollStats stats;
        stats.updates = 523;
        stats.running = std::chrono::seconds(10);
        stats.requests = requests;
        stats.requestTime = requests ? std::chrono::milliseconds(1980) : std::chrono::milliseconds(0);
        stats.grouped = grouped;
        QCOMPARE(statusChipTooltip(QStringLiteral("ELM327 v1.5"), std::nullopt, std::nullopt, stats),
                 QStringLiteral("ELM327 v1.5\n") + line);
    }

    void batteryChipShowsTheSupplyVoltage() {
        makeShell();
        QCOMPARE(child<QLabel>("batteryText")->text(), QStringLiteral("— V"));
        m_controller->live().publish({{Sig::volt, 12.64}});
        m_controller->notifyNow();
        QCOMPARE(child<QLabel>("batteryText")->text(), QStringLiteral("12,6 V"));
        applyLanguage(QStringLiteral("en"));
        m_controller->notifyNow();
        QCOMPARE(child<QLabel>("batteryText")->text(), QStringLiteral("12.6 V"));
    }

    void lostLinkShowsTheBannerWithItsActions() {
        makeShell(true);
        QTRY_VERIFY(m_shell->connectionDialog()); // the start-up dialog
        m_shell->connectionDialog()->dismiss();
        QTRY_COMPARE(m_controller->connection().status(), LinkStatus::error); // nothing found: no ports
        m_controller->notifyNow();
        QVERIFY(!child("errorBanner")->isHidden());

        m_controller->connection().setStatus(LinkStatus::error,
                                             QStringLiteral("Liaison perdue : Input/output error"));
        m_controller->notifyNow();
        QCOMPARE(child<QLabel>("bannerMessage")->text(),
                 QStringLiteral("Liaison perdue : Input/output error"));
        QCOMPARE(child<QPushButton>("reconnectButton")->text(), QStringLiteral("RECONNECTER"));

        // RECONNECT opens the dialog, which searches at once.
        QTest::mouseClick(child<QPushButton>("reconnectButton"), Qt::LeftButton);
        QPointer<ConnectionDialog> dialog = m_shell->connectionDialog();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isBusy() || dialog->errorText());
        QTRY_VERIFY_WITH_TIMEOUT(dialog->errorText().has_value(), 10000);
        dialog->dismiss();

        QTest::mouseClick(child<QPushButton>("bannerDemoButton"), Qt::LeftButton);
        // No recording to end: nothing to ask.
        QVERIFY(!m_shell->findChild<Overlay*>(QStringLiteral("demoConfirmDialog")));
        QTRY_COMPARE(m_controller->connection().status(), LinkStatus::demo);
        m_controller->notifyNow();
        QVERIFY(child("errorBanner")->isHidden());
        QCOMPARE(child<QPushButton>("statusChip")->text(), QStringLiteral("MODE DÉMO"));
    }

    // After a lost link mid-drive, DEMO MODE ends the recording only once the
    // user agrees; the drive is saved.
    void bannerDemoAsksBeforeEndingARecording_data() {
        QTest::addColumn<QString>("answer"); // a button of the question, "Escape" or "beside"
        QTest::addColumn<QString>("language");
        QTest::newRow("refused") << "confirmCancelButton"
                                 << "fr";
        QTest::newRow("refused with Escape") << "Escape"
                                             << "fr";
        QTest::newRow("refused by a click beside it") << "beside"
                                                      << "fr";
        QTest::newRow("agreed") << "confirmButton"
                                << "fr";
        QTest::newRow("agreed, English") << "confirmButton"
                                         << "en";
    }
    void bannerDemoAsksBeforeEndingARecording() {
        QFETCH(QString, answer);
        QFETCH(QString, language);
        makeQuietShownShell();
        applyLanguage(language);
        qem_test::await(m_controller->connection().startDemo());
        qem_test::await(m_controller->recorder().startRecording());
        QVERIFY(m_controller->recorder().isRecording());
        m_controller->connection().setStatus(LinkStatus::error,
                                             QStringLiteral("Liaison perdue : Input/output error"));
        m_controller->notifyNow();
        QVERIFY(!child("errorBanner")->isHidden());
        const qsizetype logsBefore = m_controller->logs().logs().size();

        QTest::mouseClick(child<QPushButton>("bannerDemoButton"), Qt::LeftButton);
        QPointer<Overlay> question = m_shell->findChild<Overlay*>(QStringLiteral("demoConfirmDialog"));
        QVERIFY(question);
        QVERIFY(question->isVisible());
        const bool english = language == QLatin1String("en");
        QCOMPARE(question->findChild<QLabel*>(QStringLiteral("confirmText"))->text(),
                 english ? QStringLiteral("A recording is running: demo mode ends it (the drive is saved).")
                         : QStringLiteral("Un enregistrement est en cours : le mode démo l'arrête (le "
                                          "trajet est sauvegardé)."));
        auto* confirm = question->findChild<QPushButton*>(QStringLiteral("confirmButton"));
        QCOMPARE(confirm->text(),
                 english ? QStringLiteral("STOP AND GO ON") : QStringLiteral("ARRÊTER ET CONTINUER"));
        if (const QString folder = qEnvironmentVariable("QEM_SHOT_DIR"); !folder.isEmpty())
            m_shell->grab().save(QStringLiteral("%1/banner-demo-question-%2.png").arg(folder, language));
        // Asking ends nothing.
        QTest::qWait(20);
        QVERIFY(m_controller->recorder().isRecording());
        QCOMPARE(m_controller->connection().status(), LinkStatus::error);

        if (answer == QLatin1String("Escape"))
            QTest::keyClick(question, Qt::Key_Escape);
        else if (answer == QLatin1String("beside"))
            QTest::mouseClick(question, Qt::LeftButton, {}, QPoint(4, 4));
        else
            QTest::mouseClick(question->findChild<QPushButton*>(answer), Qt::LeftButton);
        QTRY_VERIFY(!question);
        if (answer != QLatin1String("confirmButton")) {
            QTest::qWait(50);
            QVERIFY(m_controller->recorder().isRecording());
            QCOMPARE(m_controller->connection().status(), LinkStatus::error);
            QCOMPARE(m_controller->logs().logs().size(), logsBefore);
            return;
        }
        QTRY_COMPARE(m_controller->connection().status(), LinkStatus::demo);
        QTRY_VERIFY(!m_controller->recorder().isRecording());
        QTRY_COMPARE(m_controller->logs().logs().size(), logsBefore + 1);
    }

    void vinIsMaskedUntilAskedAndCopiedWhole() {
        makeShell();
        auto* vin = child<QPushButton>("vinButton");
        auto* copy = child<QPushButton>("copyVinButton");
        QCOMPARE(vin->text(), QStringLiteral("VIN  —"));
        QVERIFY(copy->isHidden());

        m_controller->connection().setVehicleIdentity(QStringLiteral("1QEME85DEMO000085"), {});
        m_controller->notifyNow();
        QCOMPARE(vin->text(), QStringLiteral("VIN  1QE••••••••••0085"));
        QCOMPARE(vin->toolTip(), QStringLiteral("Afficher le VIN"));
        QTest::mouseClick(vin, Qt::LeftButton);
        m_controller->notifyNow();
        QCOMPARE(vin->text(), QStringLiteral("VIN  1QEME85DEMO000085"));
        QCOMPARE(vin->toolTip(), QStringLiteral("Masquer le VIN (vidéos, captures)"));
        QTest::mouseClick(vin, Qt::LeftButton);
        m_controller->notifyNow();

        QVERIFY(!copy->isHidden());
        QTest::mouseClick(copy, Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("1QEME85DEMO000085"));
        QCOMPARE(m_shell->noticeBar()->text(), QStringLiteral("VIN copié : collez-le avec Ctrl+V"));

        m_controller->connection().setVehicleIdentity(QStringLiteral("ABC123"), {});
        m_controller->notifyNow();
        QCOMPARE(vin->text(), QStringLiteral("VIN  ABC123")); // too short to mask
    }

    void screenChangeCrossFades() {
        makeShell(true);
        auto* stack = m_shell->findChild<FadeStack*>();
        QVERIFY(!stack->isFading());
        m_controller->setSimpleMode(false);
        m_controller->notifyNow();
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("dashboardScreen"));
        QVERIFY(stack->isFading());
        QTRY_VERIFY(!stack->isFading());
        m_controller->notifyNow(); // the same screen again: no fade
        QVERIFY(!stack->isFading());
    }

    void narrowWindowKeepsOnlyTheStatusIcon() {
        makeShell(true);
        m_controller->setSimpleMode(false);
        m_controller->connection().setVehicleIdentity(QStringLiteral("1QEME85DEMO000085"), {});
        m_controller->connection().setStatus(LinkStatus::demo, QStringLiteral("MODE DÉMO"));
        m_controller->notifyNow();
        auto* bar = m_shell->findChild<TopBar*>();
        auto* chip = child<QPushButton>("statusChip");
        QVERIFY(!bar->isCompact());
        QCOMPARE(chip->text(), QStringLiteral("MODE DÉMO"));

        m_shell->resize(960, 700);
        QTRY_VERIFY(bar->isCompact());
        QCOMPARE(chip->text(), QString());
        QVERIFY(child("helpMenuButton")->isVisible()); // language and help stay reachable
        QVERIFY(chip->toolTip().startsWith(QStringLiteral("MODE DÉMO")));
        QVERIFY(m_shell->minimumSizeHint().width() <= 960); // the bar never forces a wider window
        // Nothing in the bar is cut: every piece fits in its width.
        for (auto* widget : bar->findChildren<QWidget*>())
            if (widget->isVisible())
                QVERIFY2(widget->geometry().right() <= bar->width(), qPrintable(widget->objectName()));

        m_shell->resize(1600, 900);
        QTRY_VERIFY(!bar->isCompact());
        QCOMPARE(chip->text(), QStringLiteral("MODE DÉMO"));
    }

    void languageSwitchChangesEveryText() {
        makeShell();
        m_controller->setSimpleMode(false);
        m_controller->setLanguage(QStringLiteral("en"));
        QCOMPARE(child<QPushButton>("tab0")->text(), QStringLiteral("DASHBOARD"));
        QCOMPARE(child<QPushButton>("statusChip")->text(), QStringLiteral("CONNECT A VEHICLE"));
        QCOMPARE(child("modeSwitch")->toolTip(), QStringLiteral("Back to the simple screen"));
        QCOMPARE(child<QPushButton>("vinButton")->toolTip(), QStringLiteral("Show VIN"));
        m_controller->setLanguage(QStringLiteral("fr"));
        QCOMPARE(child<QPushButton>("tab0")->text(), QStringLiteral("TABLEAU DE BORD"));
    }

    void helpMenuOffersLanguagesFolderAndAbout_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("tooltip");
        QTest::newRow("fr") << "fr"
                            << QStringList{"Français", "English", "Ouvrir le dossier de données", "À propos"}
                            << "Langue, dossier de données, à propos";
        QTest::newRow("en") << "en" << QStringList{"Français", "English", "Open data folder", "About"}
                            << "Language, data folder, about";
    }

    void helpMenuOffersLanguagesFolderAndAbout() {
        QFETCH(QString, language);
        QFETCH(QStringList, entries);
        QFETCH(QString, tooltip);
        m_controller->setLanguage(language);
        makeQuietShownShell();
        auto* button = child<QPushButton>("helpMenuButton");
        QVERIFY(button->text().isEmpty()); // icon only
        QCOMPARE(button->toolTip(), tooltip);
        QMenu* menu = openHelpMenu();
        QCOMPARE(actionTexts(*menu), entries);
        QCOMPARE(menu->findChild<QAction*>("frenchAction")->isChecked(), language == QLatin1String("fr"));
        QCOMPARE(menu->findChild<QAction*>("englishAction")->isChecked(), language == QLatin1String("en"));
        menu->hide();
    }

    void languageMenuSwitchesEveryScreen() {
        makeQuietShownShell();
        auto* simpleCard = m_shell->findChild<SimpleCodeCard*>();
        auto* dashboard = m_shell->findChild<DashboardScreen*>();
        auto* diagnosticCard = m_shell->findChild<DiagnosticCodeCard*>();
        auto* calibrations = m_shell->findChild<CalibrationPanel*>();

        choose(openHelpMenu(), "englishAction");
        QCOMPARE(currentLanguage(), AppLang::en);
        QVERIFY(qem_test::readFile(qem_test::dataFilePath("reglages.json")).contains(R"("language":"en")"));
        QCOMPARE(qem_test::eventsNamed(*m_controller, "langue").back().dump(),
                 std::string(R"({"choix":"en","langue":"en"})"));
        QCOMPARE(child<QPushButton>("statusChip")->text(), QStringLiteral("CONNECT A VEHICLE"));
        QCOMPARE(child("helpMenuButton")->toolTip(), QStringLiteral("Language, data folder, about"));
        QCOMPARE(simpleCard->title(), QStringLiteral("MY TROUBLE CODES"));
        QCOMPARE(m_shell->findChild<EthanolCard*>()->footnote(),
                 QStringLiteral("The reading settles a few minutes after filling up."));

        QTest::mouseClick(child("modeSwitch"), Qt::LeftButton);
        m_controller->notifyNow();
        QCOMPARE(child<QPushButton>("tab0")->text(), QStringLiteral("DASHBOARD"));
        QCOMPARE(dashboard->engineCard()->title(), QStringLiteral("ENGINE"));
        QCOMPARE(dashboard->fuelCard()->trendCaption(), QStringLiteral("1 MIN TREND"));
        QCOMPARE(dashboard->tile(Sig::ect)->label(), QStringLiteral("COOLANT"));
        m_shell->selectTab(1);
        QCOMPARE(diagnosticCard->title(), QStringLiteral("TROUBLE CODES"));
        QCOMPARE(calibrations->title(), QStringLiteral("CALIBRATION CHECK"));

        // Back to French from the diagnostic tab: the screens out of sight follow when seen again.
        QMenu* menu = openHelpMenu();
        QVERIFY(menu->findChild<QAction*>("englishAction")->isChecked());
        choose(menu, "frenchAction");
        QCOMPARE(currentLanguage(), AppLang::fr);
        QCOMPARE(diagnosticCard->title(), QStringLiteral("CODES DÉFAUT"));
        QCOMPARE(child<QPushButton>("tab0")->text(), QStringLiteral("TABLEAU DE BORD"));
        m_shell->selectTab(0);
        QCOMPARE(dashboard->engineCard()->title(), QStringLiteral("MOTEUR"));
        QCOMPARE(dashboard->tile(Sig::ect)->label(), QStringLiteral("EAU"));
        QTest::mouseClick(child("modeSwitch"), Qt::LeftButton);
        m_controller->notifyNow();
        QCOMPARE(simpleCard->title(), QStringLiteral("MES CODES DÉFAUT"));
    }

    void dataFolderOpensInTheFileManager() {
        UrlCatcher desktop;
        makeQuietShownShell();
        choose(openHelpMenu(), "dataFolderAction");
        QCOMPARE(desktop.urls, QList<QUrl>{QUrl::fromLocalFile(qem_test::dataFolderPath())});
        QVERIFY(QFileInfo(qem_test::dataFolderPath()).isDir());
        QVERIFY(!m_shell->noticeBar()->isShowing());
    }

    void aboutGivesVersionFolderAndJournals_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("connectionJournal");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("fr, no journal yet") << "fr" << false
                                            << QStringList{"QEM Zoro", "Version 1.0.0", "DOSSIER DE DONNÉES",
                                                           "JOURNAUX DE L'ADAPTATEUR", "FERMER"};
        QTest::newRow("en, a connection journal")
            << "en" << true
            << QStringList{"QEM Zoro", "Version 1.0.0", "DATA FOLDER", "ADAPTER JOURNALS", "CLOSE"};
    }

    void aboutGivesVersionFolderAndJournals() {
        QFETCH(QString, language);
        QFETCH(bool, connectionJournal);
        QFETCH(QStringList, texts);
        UrlCatcher desktop;
        m_controller->setLanguage(language);
        const QString journal = qem_test::dataFilePath(QLatin1String(kConnectionJournal));
        if (connectionJournal)
            qem_test::writeFile(journal, "QEM Zoro — connexion COM4\n");
        makeQuietShownShell();
        choose(openHelpMenu(), "aboutAction");
        auto* about = m_shell->findChild<AboutDialog*>("aboutDialog");
        QVERIFY(about && about->isVisible());
        QStringList shown;
        for (const QLabel* label : about->findChildren<QLabel*>())
            if (label->isVisibleTo(about))
                shown << label->text();
        for (const QPushButton* button : about->findChildren<QPushButton*>())
            shown << button->text();
        for (const QString& text : texts)
            QVERIFY2(shown.contains(text), qPrintable(text + QStringLiteral(" not in ") + shown.join(u'|')));

        const QString folder = QDir::toNativeSeparators(qem_test::dataFolderPath());
        QCOMPARE(about->findChild<QLabel*>("dataFolderPath")->toolTip(), folder);
        QCOMPARE(about->findChild<QLabel*>("connexion_obdName")->text(), QStringLiteral("connexion_obd.txt"));
        QCOMPARE(about->findChild<QLabel*>("detection_adaptateurName")->text(),
                 QStringLiteral("detection_adaptateur.txt"));
        // A journal not written yet has no path and nothing to open.
        QCOMPARE(about->findChild<QLabel*>("detection_adaptateurPath")->text(), QStringLiteral("—"));
        QVERIFY(!about->findChild<QPushButton*>("detection_adaptateurOpen"));
        auto* journalPath = about->findChild<QLabel*>("connexion_obdPath");
        auto* openJournal = about->findChild<QPushButton*>("connexion_obdOpen");
        QCOMPARE(openJournal != nullptr, connectionJournal);
        if (connectionJournal) {
            QCOMPARE(journalPath->toolTip(), QDir::toNativeSeparators(journal));
            QCOMPARE(journalPath->text(), journalPath->toolTip()); // whole on one line
            QCOMPARE(openJournal->text(), QStringLiteral("OPEN"));
            QTest::mouseClick(openJournal, Qt::LeftButton);
        } else {
            QCOMPARE(journalPath->text(), QStringLiteral("—"));
        }
        QTest::mouseClick(about->findChild<QPushButton*>("dataFolderOpen"), Qt::LeftButton);
        QList<QUrl> opened;
        if (connectionJournal)
            opened << QUrl::fromLocalFile(journal);
        opened << QUrl::fromLocalFile(qem_test::dataFolderPath());
        QCOMPARE(desktop.urls, opened);
        QVERIFY(!about->findChild<QLabel*>("aboutFailure")->isVisibleTo(about));
        // The panel is wide enough for its contents: nothing is cut on the right.
        for (const QWidget* widget : about->panel()->findChildren<QWidget*>())
            if (widget->isVisibleTo(about))
                QVERIFY2(widget->mapTo(about->panel(), QPoint(widget->width(), 0)).x() <=
                             about->panel()->width(),
                         qPrintable(widget->objectName()));

        QPointer<AboutDialog> guard(about);
        QTest::mouseClick(about->findChild<QPushButton*>("aboutCloseButton"), Qt::LeftButton);
        QTRY_VERIFY(!guard);
    }

    void hiddenScreensSkipNotificationsAndCatchUpOnShow() {
        makeQuietShownShell();
        auto* dashboard = m_shell->findChild<DashboardScreen*>();
        auto* simpleCard = m_shell->findChild<SimpleCodeCard*>();
        auto* calibrations = m_shell->findChild<CalibrationPanel*>();
        auto* headline = simpleCard->findChild<QLabel*>("codeHeadline");
        auto* calibrationsEmpty = calibrations->findChild<QLabel*>("calibrationEmpty");
        QCOMPARE(headline->text(), QStringLiteral("Branchez votre véhicule"));

        // Simple screen on show: the dashboard and the diagnostic tab stay as they were.
        const QString coolant = dashboard->tile(Sig::ect)->valueText();
        const QString calibrationText = calibrationsEmpty->text();
        m_controller->live().publish({{Sig::ect, 97.0}});
        m_controller->connection().setVehicleIdentity(
            QStringLiteral("1QEME85DEMO000085"),
            {{QStringLiteral("Moteur"), {{{}, QStringLiteral("12654321"), QStringLiteral("A1B2C3D4")}}, {}}});
        m_controller->notifyNow();
        QCOMPARE(dashboard->tile(Sig::ect)->valueText(), coolant);
        QCOMPARE(calibrationsEmpty->text(), calibrationText);

        // The dashboard catches up as it appears; now the simple code card is out of sight.
        m_controller->setSimpleMode(false);
        m_controller->notifyNow();
        QCOMPARE(dashboard->tile(Sig::ect)->valueText(), QStringLiteral("97"));
        m_controller->connection().setStatus(LinkStatus::demo, QString());
        m_controller->notifyNow();
        QCOMPARE(headline->text(), QStringLiteral("Branchez votre véhicule"));
        QCOMPARE(calibrationsEmpty->text(), calibrationText);

        m_shell->selectTab(1);
        QVERIFY(!calibrationsEmpty->isVisibleTo(calibrations));
        QVERIFY(calibrations->findChild<QWidget*>("compareBadge")->isVisibleTo(calibrations));
        // The dashboard, now hidden, keeps its last figures.
        m_controller->live().publish({{Sig::ect, 101.0}});
        m_controller->notifyNow();
        QCOMPARE(dashboard->tile(Sig::ect)->valueText(), QStringLiteral("97"));

        m_controller->setSimpleMode(true);
        m_controller->notifyNow();
        QCOMPARE(headline->text(), QStringLiteral("Appuyez sur « Lire mes codes »"));
    }

    void dialogOpensOncePerAppearance() {
        makeShell(true);
        QTRY_VERIFY(m_shell->connectionDialog());
        QPointer<ConnectionDialog> first = m_shell->connectionDialog();
        QTRY_VERIFY_WITH_TIMEOUT(first->errorText().has_value(), 10000);
        first->dismiss();
        QTRY_VERIFY(!first);
        QTest::qWait(50);
        QVERIFY(!m_shell->connectionDialog()); // not again while the shell stays

        m_shell->hide();
        m_shell->show();
        QTRY_VERIFY(m_shell->connectionDialog());
    }

    void demoArgumentStartsTheDemoInsteadOfTheDialog() {
        m_controller->setArguments({QStringLiteral("--demo")});
        makeShell(true);
        QTRY_COMPARE(m_controller->connection().status(), LinkStatus::demo);
        QVERIFY(!m_shell->connectionDialog());
    }

    // "--open-log FILE [--key PEM]": the drive's review opens at start, with
    // the key given (then remembered by path) or the one remembered earlier;
    // without a file the start is as usual.
    void openLogArgumentOpensTheReview_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("key on the command line") << "given";
        QTest::newRow("key remembered") << "remembered";
        QTest::newRow("no file named") << "none";
    }
    void openLogArgumentOpensTheReview() {
        QFETCH(QString, how);
        QVERIFY(m_controller->logs().key().has_value());
        DriveLog drive;
        drive.createdAt = QStringLiteral("2026-03-05T14:07:09.000");
        drive.durationS = 1;
        drive.profile = ordered_json{{"id", "e85"}, {"name", "E85"}, {"author", "QEM"}};
        drive.channels = {ChannelInfo{"rpm", "Régime", "tr/min", 0, 8000, 0}};
        auto series = std::make_shared<RecordedSeries>();
        series->t = {0, 0.5, 1};
        series->columns = {{800, 900, 1000}};
        drive.series = series;
        QTemporaryDir dir;
        const LogInfo log = writeLogFiles(logObject(drive), m_controller->logs().key(), dir.path());
        const QString key = QStringLiteral(DEV_LOG_KEY_PEM);
        if (how == QLatin1String("given"))
            m_controller->setArguments(
                {QStringLiteral("--open-log"), log.path, QStringLiteral("--key"), key});
        else if (how == QLatin1String("remembered"))
            m_controller->setArguments({QStringLiteral("--open-log=") + log.path});
        else
            m_controller->setArguments({QStringLiteral("--open-log")});
        if (how == QLatin1String("remembered"))
            m_controller->changeSettings([key](Settings& s) { s.shopKeyPath = key; });
        makeShell(true);
        if (how == QLatin1String("none")) {
            QTRY_VERIFY(m_shell->connectionDialog());
            QVERIFY(!m_shell->reviewWindow());
            return;
        }
        QTRY_VERIFY(m_shell->reviewWindow());
        auto* review = m_shell->reviewWindow()->findChild<DriveReview*>();
        QVERIFY(review);
        QTRY_COMPARE(review->state(), DriveReview::State::ready);
        QVERIFY2(review->loaded().wholeDrive(), qPrintable(review->problem()));
        QCOMPARE(review->drive()->channels.front().values, (std::vector<double>{800, 900, 1000}));
        QCOMPARE(m_controller->settings().shopKeyPath, key);
        // The settings file names the key file; the key itself is nowhere in it.
        const QByteArray stored = qem_test::readFile(qem_test::dataFilePath(QStringLiteral("reglages.json")));
        QVERIFY(stored.contains(key.toUtf8()));
        const QByteArray pem = qem_test::readFile(key);
        QVERIFY(!stored.contains("PRIVATE KEY"));
        QVERIFY(!stored.contains(pem.mid(40, 40)));
        QVERIFY(!m_shell->connectionDialog());
    }

    void pendingNoticeIsShownOnce() {
        m_controller->setPendingNotice(QStringLiteral("Nouvelle version disponible"));
        makeShell(true);
        QTRY_VERIFY(m_shell->noticeBar()->isShowing());
        QCOMPARE(m_shell->noticeBar()->text(), QStringLiteral("Nouvelle version disponible"));
        QVERIFY(!m_controller->takePendingNotice());
    }

    // A notice, at the bottom, never hides a button: the simple screen's large
    // buttons sit at the bottom of its cards. In both modes, at two sizes.
    void noticeNeverCoversAButton_data() {
        QTest::addColumn<bool>("simple");
        QTest::addColumn<QSize>("size");
        QTest::newRow("simple, 1280 x 720") << true << QSize(1280, 720);
        QTest::newRow("advanced, 1280 x 720") << false << QSize(1280, 720);
        QTest::newRow("simple, 1920 x 1080") << true << QSize(1920, 1080);
    }
    void noticeNeverCoversAButton() {
        QFETCH(bool, simple);
        QFETCH(QSize, size);
        makeQuietShownShell();
        m_controller->setSimpleMode(simple);
        m_controller->notifyNow();
        m_shell->resize(size);
        QCoreApplication::processEvents();
        m_shell->showNotice(QStringLiteral("Codes effacés."), std::chrono::seconds(4), std::nullopt);
        QWidget* notice = m_shell->noticeBar();
        QVERIFY(notice->isVisible());
        const QRect placed(notice->mapTo(m_shell.get(), QPoint(0, 0)), notice->size());
        QVERIFY(placed.bottom() < m_shell->height());
        int buttons = 0;
        for (const QAbstractButton* button : m_shell->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(m_shell.get()) || notice->isAncestorOf(button))
                continue;
            ++buttons;
            const QRect area(button->mapTo(m_shell.get(), QPoint(0, 0)), button->size());
            QVERIFY2(!area.intersects(placed), qPrintable(button->objectName()));
        }
        QVERIFY(buttons > 3);
    }

    void noticeOffersItsAction() {
        makeShell(true);
        int runs = 0;
        m_shell->showNotice(QStringLiteral("Log enregistré"), std::chrono::seconds(4),
                            NoticeAction{QStringLiteral("LOGS"), [&runs] {
                                             ++runs;
                                         }});
        auto* action = child<QPushButton>("noticeAction");
        QCOMPARE(action->text(), QStringLiteral("LOGS"));
        QTest::mouseClick(action, Qt::LeftButton);
        QCOMPARE(runs, 1);
        QVERIFY(!m_shell->noticeBar()->isShowing());
    }
};

class ThemedApplication : public QApplication {
public:
    ThemedApplication(int& argc, char** argv) : QApplication(argc, argv) { theme::apply(*this); }
};

QEM_TEST_MAIN_WITH(ThemedApplication, TestMainShell)
#include "test_main_shell.moc"
