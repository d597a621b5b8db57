#include "await.h"
#include "connection/ui/connection_dialog.h"
#include "connection/vehicle_connection.h"
#include "controller_timings.h"
#include "core/texts.h"
#include "fake_ports.h"
#include "recording/log_store.h"
#include "recording/recorder.h"
#include "shell/app_controller.h"
#include "simulators.h"
#include "telemetry_events.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

using json = nlohmann::ordered_json;
using qem_test::FakePorts;

namespace {

json port(const char* name, const char* description) {
    return {{"name", name}, {"path", "/dev/null"}, {"description", description}, {"transport", "native"}};
}

QStringList names(const QList<PortEntry>& ports) {
    QStringList result;
    for (const PortEntry& entry : ports)
        result << entry.name;
    return result;
}

} // namespace

// The window from which the user connects: port list, states, outcomes.
class TestConnectionDialog : public QObject {
    Q_OBJECT

    FakePorts m_ports;
    qem_test::Simulators m_sims;
    std::unique_ptr<AppController> m_controller;
    std::unique_ptr<QWidget> m_window;

    ConnectionDialog* newDialog() {
        return new ConnectionDialog(m_controller->connection(), m_controller->recorder(), *m_controller,
                                    m_controller->changes(), m_window.get());
    }

    ConnectionDialog* openDialog() {
        auto* dialog = newDialog();
        dialog->open();
        return dialog;
    }

    template <typename T> static T* child(ConnectionDialog* dialog, const char* name) {
        auto* found = dialog->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no child %s", name);
        return found;
    }

private slots:
    void init() {
        qem_test::clearDataFolder();
        applyLanguage(QStringLiteral("fr"));
        m_ports.setPorts(json::array());
        m_controller = std::make_unique<AppController>(qem_test::shortControllerTimings());
        qem_test::await(m_controller->waitInitialised());
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 760);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanup() {
        m_window.reset();
        qem_test::await(m_controller->connection().disconnect());
        m_controller.reset();
        m_sims.clear();
    }

    void portsAreListedAdaptersFirstWithTheirIcons() {
        m_ports.setPorts(json::array({port("COM1", "Communications Port"),
                                      port("COM7", "Standard Serial over Bluetooth link"),
                                      port("COM3", "USB-SERIAL CH340"), port("COM9", "")}));
        auto* dialog = openDialog();
        QCOMPARE(names(dialog->ports()), names(displayOrder(listPorts())));
        QCOMPARE(dialog->selectedPort(), std::optional(dialog->ports().first().name));

        // The manual section, its rows and its buttons appear only once opened.
        auto* section = child<QWidget>(dialog, "manualSection");
        auto* connectButton = child<QPushButton>(dialog, "connectButton");
        QVERIFY(!section->isVisible());
        QVERIFY(!connectButton->isVisible());
        QTest::mouseClick(child<QPushButton>(dialog, "manualToggle"), Qt::LeftButton);
        QVERIFY(section->isVisible());
        QVERIFY(connectButton->isVisible() && connectButton->isEnabled());
        QVERIFY(child<QPushButton>(dialog, "refreshButton")->isVisible());

        // Rows follow the list; a tap selects.
        auto* bluetooth = child<QWidget>(dialog, "port:COM7");
        QTest::mouseClick(bluetooth, Qt::LeftButton);
        QCOMPARE(dialog->selectedPort(), std::optional(QStringLiteral("COM7")));
        QVERIFY(bluetooth->grab().toImage().pixelColor(22, bluetooth->height() / 2).red() >
                200); // accent icon
    }

    void refreshKeepsTheSelectionOrFallsBackToTheLastPort() {
        m_controller->changeSettings([](Settings& s) { s.lastPort = QStringLiteral("COM5"); });
        m_ports.setPorts(json::array(
            {port("COM3", "USB Serial"), port("COM5", "USB Serial"), port("COM8", "USB Serial")}));
        auto* dialog = openDialog();
        QCOMPARE(dialog->selectedPort(), std::optional(QStringLiteral("COM5"))); // the remembered port
        dialog->selectPort(QStringLiteral("COM8"));

        m_ports.setPorts(json::array({port("COM8", "USB Serial"), port("COM5", "USB Serial")}));
        dialog->listPorts();
        QCOMPARE(dialog->selectedPort(), std::optional(QStringLiteral("COM8")));

        m_ports.setPorts(json::array({port("COM3", "USB Serial"), port("COM5", "USB Serial")}));
        dialog->listPorts();
        QCOMPARE(dialog->selectedPort(), std::optional(QStringLiteral("COM5")));

        m_ports.setPorts(json::array({port("COM4", "USB Serial")}));
        dialog->listPorts();
        QCOMPARE(dialog->selectedPort(), std::optional(QStringLiteral("COM4")));

        m_ports.setPorts(json::array());
        dialog->listPorts();
        QCOMPARE(dialog->selectedPort(), std::nullopt);
        dialog->setManualOpen(true);
        QVERIFY(child<QLabel>(dialog, "noPortsLabel")->isVisible());
        QCOMPARE(child<QLabel>(dialog, "noPortsLabel")->text(), QStringLiteral("Aucun port COM trouvé."));
        QVERIFY(!child<QPushButton>(dialog, "connectButton")->isEnabled());
    }

    void aListingFailureKeepsTheListAndSaysWhy() {
        m_ports.setPorts(json::array({port("COM3", "USB Serial")}));
        auto* dialog = openDialog();
        m_ports.setPorts(json::array(), json{{"os_error", 5}, {"message", "Access denied"}});
        dialog->listPorts();
        QCOMPARE(names(dialog->ports()), QStringList{QStringLiteral("COM3")});
        QCOMPARE(dialog->selectedPort(), std::optional(QStringLiteral("COM3")));
        QVERIFY(dialog->errorText().has_value());
        QVERIFY2(dialog->errorText()->startsWith(QStringLiteral("Lecture des ports impossible : ")),
                 qPrintable(*dialog->errorText()));
        QVERIFY(child<QLabel>(dialog, "errorBox")->isVisible());
    }

    void failedAutomaticConnectionStaysOpenWithTheMessage() {
        m_ports.setPorts(
            json::array({FakePorts::usbPort(QStringLiteral("COM3"), m_sims.start({"--silent"}))}));
        QPointer<ConnectionDialog> dialog = openDialog();
        dialog->setManualOpen(true);
        dialog->connectAutomatically();

        // Busy: the buttons are off, the controller's steps show live.
        QVERIFY(dialog->isBusy());
        QVERIFY(!child<QPushButton>(dialog, "autoConnectButton")->isEnabled());
        // The demo stays at hand during an attempt.
        QVERIFY(child<QPushButton>(dialog, "demoButton")->isEnabled());
        QVERIFY(!child<QWidget>(dialog, "port:COM3")->isEnabled());
        QVERIFY(child<QWidget>(dialog, "busyRow")->isVisible());
        QTRY_COMPARE(child<QLabel>(dialog, "statusLine")->text(),
                     QStringLiteral("Recherche de l'adaptateur…"));
        dialog->selectPort(QStringLiteral("COM9")); // taps are ignored while busy
        QCOMPARE(dialog->selectedPort(), std::optional(QStringLiteral("COM3")));

        // A new port appears meanwhile: the failure lists the ports again.
        m_ports.setPorts(json::array({FakePorts::usbPort(QStringLiteral("COM3"), QStringLiteral("/dev/null")),
                                      port("COM6", "USB Serial")}));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isBusy(), 10000);
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->errorText()->startsWith(QStringLiteral("Aucun adaptateur trouvé.")));
        QCOMPARE(child<QLabel>(dialog, "errorBox")->text(), *dialog->errorText());
        QVERIFY(!child<QWidget>(dialog, "busyRow")->isVisible());
        QCOMPARE(dialog->ports().size(), 2);
        QCOMPARE(m_controller->connection().status(), LinkStatus::error);
    }

    void manualConnectionClosesTheDialogOnceLive() {
        m_ports.setPorts(json::array({FakePorts::usbPort(
            QStringLiteral("COM4"), m_sims.start({}, QStringLiteral("flex_fuel_can11.json")))}));
        QPointer<ConnectionDialog> dialog = openDialog();
        dialog->setManualOpen(true);
        QTest::mouseClick(child<QPushButton>(dialog, "connectButton"), Qt::LeftButton);
        QVERIFY(dialog->isBusy());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog, 10000);
        QCOMPARE(m_controller->connection().status(), LinkStatus::live);
    }

    void manualConnectionFailureShowsTheJournal() {
        m_ports.setPorts(
            json::array({FakePorts::usbPort(QStringLiteral("COM4"), m_sims.start({"--silent"}))}));
        QPointer<ConnectionDialog> dialog = openDialog();
        dialog->setManualOpen(true);
        dialog->connectManually();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isBusy(), 10000);
        QVERIFY(dialog->errorText()->contains(QStringLiteral("\n\nJournal enregistré : ")));
        QVERIFY(child<QPushButton>(dialog, "connectButton")->isEnabled());
    }

    void clickingOutsideLeavesTheAttemptRunning() {
        m_ports.setPorts(json::array({FakePorts::usbPort(
            QStringLiteral("COM4"), m_sims.start({}, QStringLiteral("flex_fuel_can11.json")))}));
        QPointer<ConnectionDialog> dialog = openDialog();
        dialog->connectAutomatically();
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!dialog);
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->connection().status(), LinkStatus::live, 10000);
    }

    // Dismissed during an attempt and opened again: it follows that attempt
    // instead of starting a second one.
    void reopenedDuringAnAttemptFollowsIt_data() {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("goes live") << true;
        QTest::newRow("fails") << false;
    }

    void reopenedDuringAnAttemptFollowsIt() {
        QFETCH(bool, succeeds);
        const QStringList args = succeeds ? QStringList{"--reset-delay", "500"} : QStringList{"--silent"};
        m_ports.setPorts(json::array({FakePorts::usbPort(
            QStringLiteral("COM4"), m_sims.start(args, QStringLiteral("flex_fuel_can11.json")))}));
        QPointer<ConnectionDialog> first = openDialog();
        first->connectAutomatically();
        QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!first);
        QVERIFY(m_controller->connection().isAttemptRunning());
        m_ports.resetLog();

        QPointer<ConnectionDialog> again = newDialog();
        again->start();
        QVERIFY(again->isBusy());
        QVERIFY(child<QWidget>(again, "busyRow")->isVisible());
        if (succeeds) {
            QTRY_VERIFY_WITH_TIMEOUT(!again, 10000);
            QCOMPARE(m_controller->connection().status(), LinkStatus::live);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!again->isBusy(), 10000);
            QVERIFY(again->errorText()->startsWith(QStringLiteral("Aucun adaptateur trouvé.")));
        }
        // Only the first attempt's search ever ran.
        QCOMPARE(qem_test::eventsNamed(*m_controller, "connexion_auto").size(), size_t(1));
    }

    void demoButtonStartsTheDemoAndCloses() {
        QPointer<ConnectionDialog> dialog = openDialog();
        QTest::mouseClick(child<QPushButton>(dialog, "demoButton"), Qt::LeftButton);
        QTRY_VERIFY(!dialog);
        QTRY_COMPARE(m_controller->connection().status(), LinkStatus::demo);
    }

    void startingSearchesAfterTheFirstFrame() {
        QPointer<ConnectionDialog> dialog = newDialog();
        dialog->start();
        QVERIFY(!dialog->isBusy());
        QTRY_VERIFY(dialog->isBusy() || dialog->errorText());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isBusy(), 10000);
        QVERIFY(dialog->errorText()->startsWith(QStringLiteral("Aucun adaptateur trouvé.")));
    }

    // A slow protocol search shows its steps and the time, and can be ended
    // (cancel) or passed by (the demo).
    void slowSearchShowsItsStepsAndCanBeEnded_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<LinkStatus>("after");
        QTest::newRow("cancel") << "cancelAttemptButton" << LinkStatus::off;
        QTest::newRow("demo") << "demoButton" << LinkStatus::demo;
    }
    void slowSearchShowsItsStepsAndCanBeEnded() {
        QFETCH(QString, button);
        QFETCH(LinkStatus, after);
        m_ports.setPorts(json::array({FakePorts::usbPort(
            QStringLiteral("COM4"),
            m_sims.start({"--search-time", "60000"}, QStringLiteral("flex_fuel_can11.json")))}));
        QPointer<ConnectionDialog> dialog = openDialog();
        dialog->setManualOpen(true);
        dialog->connectManually();
        auto* steps = child<QLabel>(dialog, "statusLine");
        QTRY_VERIFY_WITH_TIMEOUT(
            steps->text().endsWith(QStringLiteral("\nRecherche du protocole du véhicule…")), 10000);
        const QStringList lines = steps->text().split(u'\n');
        QCOMPARE(lines.first(), QStringLiteral("✓ Ouverture de COM4…"));
        QVERIFY2(lines.contains(QStringLiteral("✓ Adaptateur ELM327 v1.5 prêt")), qPrintable(steps->text()));
        QVERIFY(child<QLabel>(dialog, "elapsedLine")->text().startsWith(QStringLiteral("Temps écoulé : ")));
        auto* end = child<QPushButton>(dialog, qPrintable(button));
        QVERIFY(end->isVisible());
        QVERIFY(end->isEnabled());
        QTest::mouseClick(end, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_controller->connection().status(), after, 5000);
        QTRY_VERIFY(!m_controller->connection().isAttemptRunning());
        // The port is let go of: nothing keeps it open.
        QCOMPARE(m_ports.openCount(), 0);
        if (after == LinkStatus::off) {
            QVERIFY(dialog);
            QTRY_VERIFY(!dialog->isBusy());
            QVERIFY(!dialog->errorText().has_value());
            QVERIFY(child<QPushButton>(dialog, "connectButton")->isEnabled());
        } else {
            QTRY_VERIFY(!dialog);
        }
    }

    // The status chip opens the dialog mid-drive: it shows the link and cuts nothing.
    void openedOverALiveLinkStartsNothing() {
        qem_test::await(m_controller->connection().startDemo());
        qem_test::await(m_controller->recorder().startRecording());
        QVERIFY(m_controller->recorder().isRecording());
        QPointer<ConnectionDialog> dialog = newDialog();
        dialog->start();
        QTest::qWait(50);
        QVERIFY(!dialog->isBusy());
        QCOMPARE(m_controller->connection().status(), LinkStatus::demo);
        QVERIFY(m_controller->recorder().isRecording());
        QVERIFY(qem_test::eventsNamed(*m_controller, "connexion_auto").empty());
        QCOMPARE(child<QLabel>(dialog, "currentLink")->text(),
                 QStringLiteral("Mode démo en cours : la voiture simulée est connectée."));
        QVERIFY(child<QLabel>(dialog, "currentLink")->isVisible());
    }

    // Every action that would end the recording asks first; refusing changes nothing.
    void actionsThatEndARecordingAskFirst_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("agree");
        QTest::newRow("automatic, refused") << "autoConnectButton" << false;
        QTest::newRow("automatic, agreed") << "autoConnectButton" << true;
        QTest::newRow("demo, refused") << "demoButton" << false;
        QTest::newRow("demo, agreed") << "demoButton" << true;
    }
    void actionsThatEndARecordingAskFirst() {
        QFETCH(QString, button);
        QFETCH(bool, agree);
        qem_test::await(m_controller->connection().startDemo());
        qem_test::await(m_controller->recorder().startRecording());
        QPointer<ConnectionDialog> dialog = openDialog();
        QTest::mouseClick(child<QPushButton>(dialog, qPrintable(button)), Qt::LeftButton);
        QVERIFY(dialog->isConfirming());
        QVERIFY(child<QWidget>(dialog, "confirmFrame")->isVisible());
        QVERIFY(m_controller->recorder().isRecording());
        QVERIFY(!dialog->isBusy());
        if (!agree) {
            QTest::mouseClick(child<QPushButton>(dialog, "confirmCancelButton"), Qt::LeftButton);
            QVERIFY(!dialog->isConfirming());
            QVERIFY(!child<QWidget>(dialog, "confirmFrame")->isVisible());
            QTest::qWait(50);
            QVERIFY(m_controller->recorder().isRecording());
            QCOMPARE(m_controller->connection().status(), LinkStatus::demo);
            return;
        }
        const qsizetype logsBefore = m_controller->logs().logs().size();
        QTest::mouseClick(child<QPushButton>(dialog, "confirmButton"), Qt::LeftButton);
        QTRY_VERIFY(!m_controller->recorder().isRecording());
        // The drive was saved before the link went.
        QTRY_COMPARE(m_controller->logs().logs().size(), logsBefore + 1);
    }

    void textsFollowTheLanguage() {
        auto* dialog = openDialog();
        // The help names the desktop's own Bluetooth settings, not Windows's.
        QVERIFY(
            child<QLabel>(dialog, "connectionHelp")
                ->text()
                .endsWith(QStringLiteral("Bluetooth : appairez-le d'abord dans les paramètres Bluetooth.")));
        applyLanguage(QStringLiteral("en"));
        m_controller->notifyNow();
        QCOMPARE(child<QLabel>(dialog, "connectionTitle")->text(), QStringLiteral("Connect to the vehicle"));
        QCOMPARE(child<QPushButton>(dialog, "autoConnectButton")->text(),
                 QStringLiteral("AUTOMATIC CONNECTION"));
        QCOMPARE(child<QPushButton>(dialog, "demoButton")->text(), QStringLiteral("DEMO MODE"));
        QVERIFY(child<QLabel>(dialog, "connectionHelp")
                    ->text()
                    .endsWith(QStringLiteral("Bluetooth: pair it first in the Bluetooth settings.")));
    }
};

class ThemedApplication : public QApplication {
public:
    ThemedApplication(int& argc, char** argv) : QApplication(argc, argv) { theme::apply(*this); }
};

QEM_TEST_MAIN_WITH(ThemedApplication, TestConnectionDialog)
#include "test_connection_dialog.moc"
