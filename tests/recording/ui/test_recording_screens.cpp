#include "await.h"
#include "connection/vehicle_connection.h"
#include "connection/vehicle_link.h"
#include "core/texts.h"
#include "diagnostics/ui/code_widgets.h"
#include "recording/log_files.h"
#include "recording/log_store.h"
#include "recording/profile_store.h"
#include "recording/recorder.h"
#include "recording/ui/contact_dialog.h"
#include "recording/ui/driving_diagnosis_card.h"
#include "recording/ui/logs_screen.h"
#include "recording/ui/profiles_pane.h"
#include "recording/ui/rec_button.h"
#include "shell/app_controller.h"
#include "shell/ui/screen_objects.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/shell_actions.h"
#include "widget_find.h"

#include <QApplication>
#include <QCoroTimer>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(LinkStatus)

namespace {

// A car with no codes that answers on the next turn of the event loop.
class QuietCar : public VehicleLink {
public:
    QCoro::Task<TroubleCodeScan> readCodes() override {
        co_await QCoro::sleepFor(0ms);
        TroubleCodeScan scan;
        scan.at = QDateTime::currentDateTime();
        co_return scan;
    }
    QCoro::Task<std::optional<FreezeFrame>> readFreezeFrame() override { co_return std::nullopt; }
    QCoro::Task<bool> clearCodes() override { co_return true; }
    QCoro::Task<> stop() override { co_return; }
};

class RecordingShell : public ShellActions {
public:
    QStringList notices;
    QList<std::chrono::milliseconds> durations;
    QList<std::optional<NoticeAction>> actions;
    int connectionDialogs = 0;
    int logsTabs = 0;

    void showNotice(const QString& text, std::chrono::milliseconds duration,
                    std::optional<NoticeAction> action) override {
        notices << text;
        durations << duration;
        actions << std::move(action);
    }
    void openConnectionDialog() override { ++connectionDialogs; }
    void showLogsTab() override { ++logsTabs; }
    void openDriveReview(const QString& path) override { reviewed << path; }
    void chooseLogToReview() override { ++logChoices; }
    QStringList reviewed;
    int logChoices = 0;
};

using qem_test::find;

QPushButton* button(const QObject& root, const char* name) {
    return find<QPushButton>(root, QLatin1String(name));
}

void click(const QObject& root, const char* name) {
    QPushButton* target = button(root, name);
    QVERIFY2(target->isEnabled(), name);
    target->click();
}

bool shown(const QWidget* widget) {
    return widget->isVisibleTo(widget->window());
}

} // namespace

// The driving-diagnosis card, the LOGS tab and the REC button, driven on a
// quiet fake car with the real recorder and log store.
class TestRecordingScreens : public QObject {
    Q_OBJECT

    std::unique_ptr<AppController> m_controller;
    RecordingShell m_shell;

    AppController& controller() { return *m_controller; }

    void connectCar(LinkStatus status = LinkStatus::demo) {
        m_controller->connection().setLink(std::make_unique<QuietCar>());
        m_controller->connection().setStatus(status, QString());
        m_controller->notifyNow();
    }

    void setClientName(const QString& name) {
        controller().changeSettings([&name](Settings& s) { s.clientName = name; });
    }

    // Starts or stops through `name` and waits until the recorder settles in the other state.
    void pressAndSettle(const QObject& root, const char* name, bool recordingAfter) {
        click(root, name);
        QTRY_VERIFY(controller().recorder().isRecording() == recordingAfter &&
                    !controller().recorder().isBusy());
        controller().notifyNow();
    }

    QString recordedProfileId() {
        return controller().recorder().profile() ? controller().recorder().profile()->id : QString();
    }

private slots:
    void init() {
        qunsetenv("QEM_LOG_KEY");
        m_controller = std::make_unique<AppController>();
        qem_test::await(m_controller->waitInitialised());
        applyLanguage(QStringLiteral("fr"));
        m_shell = {};
        // Every test starts from an empty Logs folder.
        const QList<LogInfo> logs = controller().logs().logs();
        for (const LogInfo& log : logs)
            controller().logs().deleteLog(log);
        controller().profiles().selectProfile(QStringLiteral("e85"));
        setClientName(QString());
    }

    void cleanup() {
        if (controller().recorder().isRecording())
            qem_test::await(controller().recorder().stopRecording());
        m_controller.reset();
    }

    // --- Driving-diagnosis card

    void reportStartWithoutACarOpensTheConnectionDialog() {
        DrivingDiagnosisCard card(recordingObjects(controller()), m_shell);
        card.show();
        click(card, "reportMainButton");
        QCOMPARE(m_shell.connectionDialogs, 1);
        QVERIFY(!controller().recorder().isRecording());
        QVERIFY(!card.findChild<ContactDialog*>());
    }

    void contactPromptCancelStartsAndStoresNothing_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("answer"); // the cancel button, "Escape" or "beside"
        QTest::newRow("no name stored") << QString() << "contactCancelButton";
        QTest::newRow("only spaces stored") << QStringLiteral("   ") << "contactCancelButton";
        QTest::newRow("Escape") << QString() << "Escape";
        QTest::newRow("a click beside it") << QString() << "beside";
    }
    void contactPromptCancelStartsAndStoresNothing() {
        QFETCH(QString, stored);
        QFETCH(QString, answer);
        setClientName(stored);
        connectCar();
        DrivingDiagnosisCard card(recordingObjects(controller()), m_shell);
        card.show();
        click(card, "reportMainButton");
        auto* dialog = card.findChild<ContactDialog*>();
        QVERIFY(dialog);
        QCOMPARE(find<QLabel>(*dialog, QStringLiteral("contactTitle"))->text(),
                 QStringLiteral("Pour que QEM vous rappelle"));
        QVERIFY(dialog->nameField()->text().isEmpty());
        dialog->nameField()->setText(QStringLiteral("Jean"));
        if (answer == QLatin1String("Escape"))
            QTest::keyClick(dialog->nameField(), Qt::Key_Escape);
        else if (answer == QLatin1String("beside"))
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        else
            click(*dialog, qPrintable(answer));
        QTest::qWait(20);
        QVERIFY(!controller().recorder().isRecording());
        QVERIFY(!controller().recorder().isBusy());
        QCOMPARE(controller().settings().clientName, stored);
        QVERIFY(!shown(find(card, QStringLiteral("reportRecordingBlock"))));
    }

    void reportRunsFromStartThroughMarkerToStop() {
        connectCar();
        DrivingDiagnosisCard card(recordingObjects(controller()), m_shell);
        card.show();
        const auto marks = [&card] {
            QList<bool> done;
            for (int i = 1; i <= 3; ++i)
                done << find<StepMark>(card, QStringLiteral("step%1Mark").arg(i))->isDone();
            return done;
        };
        QCOMPARE(marks(), (QList<bool>{false, false, false}));
        QCOMPARE(button(card, "reportMainButton")->text(), QStringLiteral("DÉMARRER"));

        // The contact prompt comes first; CONTINUE stores both fields trimmed.
        click(card, "reportMainButton");
        auto* dialog = card.findChild<ContactDialog*>();
        QVERIFY(dialog);
        dialog->nameField()->setText(QStringLiteral("  Jean Dupont "));
        dialog->phoneField()->setText(QStringLiteral(" 06 12 34 56 78  "));
        // Enter in a field is CONTINUE.
        QTest::keyClick(dialog->phoneField(), Qt::Key_Return);
        QTRY_VERIFY(controller().recorder().isRecording() && !controller().recorder().isBusy());
        controller().notifyNow();
        QCOMPARE(controller().settings().clientName, QStringLiteral("Jean Dupont"));
        QCOMPARE(controller().settings().clientPhone, QStringLiteral("06 12 34 56 78"));
        // The report records its own profile, whatever is selected.
        QCOMPARE(controller().profiles().selectedProfile().id, QStringLiteral("e85"));
        QCOMPARE(recordedProfileId(), QStringLiteral("bilan"));
        QCOMPARE(marks(), (QList<bool>{true, false, false}));
        QVERIFY(shown(find(card, QStringLiteral("reportRecordingBadge"))));
        QVERIFY(shown(find(card, QStringLiteral("reportRecordingBlock"))));
        QVERIFY(!shown(find(card, QStringLiteral("reportReadyBlock"))));
        QCOMPARE(button(card, "reportMainButton")->text(), QStringLiteral("ARRÊTER"));

        click(card, "reportMarkerButton");
        QCOMPARE(controller().recorder().events().size(), std::size_t(1));
        QCOMPARE(controller().recorder().events()[0]["text"].get<std::string>(), "Signalé par le client");

        pressAndSettle(card, "reportMainButton", false);
        QVERIFY(card.report().has_value());
        QCOMPARE(card.report()->profile, controller().profiles().profileById(QStringLiteral("bilan"))->name);
        QCOMPARE(m_shell.notices.last(),
                 QStringLiteral("Bilan enregistré. Il ne reste qu'à l'envoyer à QEM."));
        QCOMPARE(m_shell.durations.last(), 4000ms);
        QCOMPARE(marks(), (QList<bool>{true, true, false}));
        QVERIFY(shown(find(card, QStringLiteral("reportReadyBlock"))));
        QCOMPARE(find<QLabel>(card, QStringLiteral("reportReadyText"))->text(), QStringLiteral("Bilan prêt"));
        QPushButton* send = button(card, "reportSendButton");
        QVERIFY(send->isEnabled());
        QCOMPARE(send->text(), QStringLiteral("ENVOYER À QEM"));
        QCOMPARE(button(card, "reportMainButton")->text(), QStringLiteral("DÉMARRER"));
        // "Report ready" opens the drive it speaks of.
        QCOMPARE(button(card, "reportViewButton")->text(), QStringLiteral("VOIR"));
        click(card, "reportViewButton");
        QCOMPARE(m_shell.reviewed, QStringList{card.report()->path});

        // A stored name starts the next report at once; the card forgets its old report.
        pressAndSettle(card, "reportMainButton", true);
        QVERIFY(!card.report().has_value());
        QVERIFY(!card.findChild<ContactDialog*>());
    }

    void aNewCardOffersTheNewestLogOnlyWhileUnsent() {
        setClientName(QStringLiteral("Jean"));
        connectCar();
        {
            DrivingDiagnosisCard card(recordingObjects(controller()), m_shell);
            card.show();
            pressAndSettle(card, "reportMainButton", true);
            pressAndSettle(card, "reportMainButton", false);
        }
        DrivingDiagnosisCard restarted(recordingObjects(controller()), m_shell);
        restarted.show();
        QVERIFY(!restarted.report().has_value());
        QVERIFY(shown(find(restarted, QStringLiteral("reportReadyBlock"))));
        controller().logs().markSent(controller().logs().logs().first());
        controller().notifyNow();
        QVERIFY(!shown(find(restarted, QStringLiteral("reportReadyBlock"))));
        QVERIFY(!find<StepMark>(restarted, QStringLiteral("step1Mark"))->isDone());
    }

    // --- LOGS tab and REC button

    void panesEnableWhatTheStateAllows_data() {
        QTest::addColumn<LinkStatus>("status");
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("editable");   // import, profile cards, contact fields
        QTest::addColumn<bool>("mainButton"); // START / STOP of the recording pane
        QTest::addColumn<bool>("marker");
        QTest::addColumn<bool>("rec");
        QTest::newRow("idle, connected") << LinkStatus::live << false << true << true << false << true;
        QTest::newRow("idle, demo") << LinkStatus::demo << false << true << true << false << true;
        QTest::newRow("recording") << LinkStatus::demo << true << false << true << true << true;
        QTest::newRow("disconnected") << LinkStatus::off << false << true << false << false << false;
        QTest::newRow("connecting") << LinkStatus::connecting << false << true << false << false << false;
        QTest::newRow("link failed") << LinkStatus::error << false << true << false << false << false;
    }
    void panesEnableWhatTheStateAllows() {
        QFETCH(LinkStatus, status);
        QFETCH(bool, recording);
        QFETCH(bool, editable);
        QFETCH(bool, mainButton);
        QFETCH(bool, marker);
        QFETCH(bool, rec);
        connectCar(recording ? LinkStatus::demo : status);
        LogsScreen screen(recordingObjects(controller()), m_shell);
        RecButton recButton(controller().recorder(), controller().profiles(), controller().connection(),
                            m_shell);
        screen.show();
        if (recording)
            pressAndSettle(screen, "recordMainButton", true);
        recButton.refresh();

        QCOMPARE(button(screen, "importProfileButton")->isEnabled(), editable);
        for (const LogProfile& profile : controller().profiles().profiles())
            QCOMPARE(find(screen, QStringLiteral("profileCard_") + profile.id)->isEnabled(), editable);
        for (const char* field : {"clientNameField", "clientPhoneField", "clientEmailField"})
            QCOMPARE(find<QLineEdit>(screen, QLatin1String(field))->isEnabled(), editable);
        QCOMPARE(button(screen, "recordMainButton")->isEnabled(), mainButton);
        QCOMPARE(button(screen, "recordMarkerButton")->isEnabled(), marker);
        QCOMPARE(recButton.isEnabled(), rec);
        QCOMPARE(shown(find(screen, QStringLiteral("recordingBadge"))), recording);
        QCOMPARE(button(screen, "recordMainButton")->text().startsWith(QStringLiteral("ARRÊTER  ·  ")),
                 recording);
        QCOMPARE(recButton.text().startsWith(QStringLiteral("REC  ")), recording);

        // A tapped card selects its profile only while nothing records.
        QTest::mouseClick(find(screen, QStringLiteral("profileCard_misfire")), Qt::LeftButton);
        QCOMPARE(controller().profiles().selectedProfile().id,
                 recording ? QStringLiteral("e85") : QStringLiteral("misfire"));
    }

    void aProfileForAnotherVehicleIsRefusedByTheRecordingPaneButNotByRec() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("client.qemprofile"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            R"({"id": "client-golf", "name": "Golf client", "channels": ["rpm"], "vin": "WVWZZZ1KZ8W000123"})");
        file.close();
        connectCar();
        controller().connection().setVehicleIdentity(QStringLiteral("1QEME85DEMO000085"), {});
        LogsScreen screen(recordingObjects(controller()), m_shell);
        screen.show();
        screen.profilesPane()->importFrom(path);
        QCOMPARE(m_shell.notices.last(), QStringLiteral("Profil « Golf client » importé."));
        QCOMPARE(controller().profiles().selectedProfile().id, QStringLiteral("client-golf"));
        controller().notifyNow();
        QCOMPARE(find<Badge>(screen, QStringLiteral("profileVinBadge"))->text(), QStringLiteral("VIN …0123"));

        click(screen, "recordMainButton");
        QTest::qWait(20);
        QVERIFY(!controller().recorder().isRecording());
        QCOMPARE(m_shell.notices.last(),
                 QStringLiteral("Ce profil est prévu pour un autre véhicule (VIN …0123)."));

        RecButton rec(controller().recorder(), controller().profiles(), controller().connection(), m_shell);
        rec.show();
        rec.click();
        QTRY_VERIFY(controller().recorder().isRecording() && !controller().recorder().isBusy());
        QCOMPARE(recordedProfileId(), QStringLiteral("client-golf"));
    }

    void anUnreadableProfileFileSaysWhy() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("broken.qemprofile"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{not json");
        file.close();
        LogsScreen screen(recordingObjects(controller()), m_shell);
        screen.profilesPane()->importFrom(path);
        QVERIFY2(m_shell.notices.last().startsWith(QStringLiteral("Profil illisible : ")),
                 qPrintable(m_shell.notices.last()));
    }

    void theSaveNoticeSaysWhetherTheLogIsSealed_data() {
        QTest::addColumn<bool>("key");
        QTest::addColumn<QString>("notice");
        QTest::newRow("key installed")
            << true << QStringLiteral("Log enregistré et chiffré. Cliquez sur « Envoyer à QEM ».");
        QTest::newRow("no key") << false << QStringLiteral("Log enregistré (NON chiffré : clé QEM absente).");
    }
    void theSaveNoticeSaysWhetherTheLogIsSealed() {
        QFETCH(bool, key);
        QFETCH(QString, notice);
        if (!key)
            controller().logs().setKey(std::nullopt);
        QCOMPARE(controller().logs().key().has_value(), key);
        connectCar();
        LogsScreen screen(recordingObjects(controller()), m_shell);
        screen.show();
        QCOMPARE(shown(find(screen, QStringLiteral("keyBanner"))), !key);
        QVERIFY(shown(find(screen, QStringLiteral("noLogsText"))));
        find<QLineEdit>(screen, QStringLiteral("clientNameField"))->setText(QStringLiteral("Marie"));
        pressAndSettle(screen, "recordMainButton", true);
        // START stores the contact fields.
        QCOMPARE(controller().settings().clientName, QStringLiteral("Marie"));
        QCOMPARE(recordedProfileId(), QStringLiteral("e85"));
        click(screen, "recordMarkerButton");
        controller().notifyNow();
        QCOMPARE(button(screen, "recordMarkerButton")->text(), QStringLiteral("MARQUEUR (1)"));
        pressAndSettle(screen, "recordMainButton", false);
        QCOMPARE(m_shell.notices.last(), notice);
        QCOMPARE(find<QLabel>(screen, QStringLiteral("savedLogsCount"))->text(), QStringLiteral("1"));
        QCOMPARE(screen.findChildren<QWidget*>(QStringLiteral("logCard")).size(), 1);
        QCOMPARE(find<IconView>(screen, QStringLiteral("logLock"))->icon(),
                 key ? Icon::lock : Icon::lockOpen);
        QVERIFY(button(screen, "logSendButton")->isEnabled());
        QCOMPARE(button(screen, "logSendButton")->text(), QStringLiteral("ENVOYER À QEM"));
        // The drive is one click from its review; any other log from the pane's button.
        QCOMPARE(button(screen, "logViewButton")->text(), QStringLiteral("VOIR"));
        click(screen, "logViewButton");
        QCOMPARE(m_shell.reviewed, QStringList{controller().logs().logs().first().path});
        QCOMPARE(button(screen, "openLogButton")->text(), QStringLiteral("OUVRIR UN LOG…"));
        click(screen, "openLogButton");
        QCOMPARE(m_shell.logChoices, 1);
    }

    void theContactFieldsFollowTheSettingsButNeverWhatIsBeingTyped() {
        LogsScreen screen(recordingObjects(controller()), m_shell);
        screen.show();
        auto* name = find<QLineEdit>(screen, QStringLiteral("clientNameField"));
        auto* phone = find<QLineEdit>(screen, QStringLiteral("clientPhoneField"));
        QCOMPARE(name->text(), QString());
        // Stored meanwhile by the driving diagnosis's contact dialog.
        setClientName(QStringLiteral("Jean"));
        controller().notifyNow();
        QCOMPARE(name->text(), QStringLiteral("Jean"));
        // A field being typed in keeps what the user typed.
        phone->setFocus();
        phone->selectAll();
        QTest::keyClicks(phone, QStringLiteral("0601"));
        controller().changeSettings([](Settings& s) { s.clientPhone = QStringLiteral("0700"); });
        controller().notifyNow();
        QCOMPARE(phone->text(), QStringLiteral("0601"));
        QCOMPARE(name->text(), QStringLiteral("Jean"));
        // START stores what the fields show, never an older text over the dialog's.
        connectCar();
        pressAndSettle(screen, "recordMainButton", true);
        QCOMPARE(controller().settings().clientName, QStringLiteral("Jean"));
        QCOMPARE(controller().settings().clientPhone, QStringLiteral("0601"));
        // Once stored, the field follows the settings again.
        controller().changeSettings([](Settings& s) { s.clientPhone = QStringLiteral("0702"); });
        controller().notifyNow();
        QCOMPARE(phone->text(), QStringLiteral("0702"));
    }

    void unsavedDrivesCanBeTriedAgainOrSavedElsewhere_data() {
        QTest::addColumn<bool>("card");
        QTest::addColumn<bool>("elsewhere");
        QTest::newRow("LOGS tab, tried again once there is room") << false << false;
        QTest::newRow("driving diagnosis, saved into another folder") << true << true;
    }
    void unsavedDrivesCanBeTriedAgainOrSavedElsewhere() {
        QFETCH(bool, card);
        QFETCH(bool, elsewhere);
        setClientName(QStringLiteral("Jean"));
        connectCar();
        std::unique_ptr<QWidget> root;
        if (card)
            root = std::make_unique<DrivingDiagnosisCard>(recordingObjects(controller()), m_shell);
        else
            root = std::make_unique<LogsScreen>(recordingObjects(controller()), m_shell);
        root->show();
        const char* mainButton = card ? "reportMainButton" : "recordMainButton";
        QWidget* banner = find(*root, QStringLiteral("unsavedDrivesBanner"));
        QVERIFY(!shown(banner));

        pressAndSettle(*root, mainButton, true);
        // The Logs folder is gone and a file stands in its place.
        const QString logs = qem_test::dataFilePath("Logs");
        QVERIFY(QDir(logs).removeRecursively());
        qem_test::writeFile(logs, "not a folder");
        struct Restore {
            QString path;
            ~Restore() { QFile::remove(path); }
        } restore{logs};
        pressAndSettle(*root, mainButton, false);
        QTRY_COMPARE(m_shell.notices.size(), 1);
        QVERIFY2(m_shell.notices.last().startsWith("Enregistrement impossible : Le log n'a pas pu être"),
                 qPrintable(m_shell.notices.last()));
        QVERIFY(shown(banner));
        QCOMPARE(find<QLabel>(*root, QStringLiteral("unsavedDrivesTitle"))->text(),
                 QStringLiteral("1 enregistrement n'est pas sauvegardé"));
        QCOMPARE(find<QLabel>(*root, QStringLiteral("unsavedDrivesReason"))->text(),
                 *controller().recorder().saveFailure());
        QCOMPARE(button(*root, "unsavedDrivesRetry")->text(), QStringLiteral("RÉESSAYER"));
        QCOMPARE(button(*root, "unsavedDrivesElsewhere")->text(), QStringLiteral("AUTRE DOSSIER…"));
        applyLanguage(QStringLiteral("en"));
        controller().notifyNow();
        QCOMPARE(find<QLabel>(*root, QStringLiteral("unsavedDrivesTitle"))->text(),
                 QStringLiteral("1 recording is not saved"));
        QCOMPARE(button(*root, "unsavedDrivesRetry")->text(), QStringLiteral("TRY AGAIN"));
        QCOMPARE(button(*root, "unsavedDrivesElsewhere")->text(), QStringLiteral("OTHER FOLDER…"));
        applyLanguage(QStringLiteral("fr"));
        controller().notifyNow();

        // Still failing: it says so again and the drive stays.
        click(*root, "unsavedDrivesRetry");
        QTRY_COMPARE(m_shell.notices.size(), 2);
        QVERIFY(m_shell.notices.last().startsWith("Enregistrement impossible : "));
        QCOMPARE(controller().recorder().unsavedCount(), 1);

        QTemporaryDir other;
        if (elsewhere) {
            click(*root, "unsavedDrivesElsewhere");
            auto* dialog =
                root->window()->findChild<QFileDialog*>(QStringLiteral("unsavedDrivesFolderDialog"));
            QVERIFY(dialog);
            QTRY_VERIFY(dialog->isVisible());
            QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
            dialog->setDirectory(other.path());
            QMetaObject::invokeMethod(dialog, &QDialog::accept); // what its OPEN button does
            QTRY_COMPARE(m_shell.notices.size(), 3);
            QCOMPARE(m_shell.notices.last(),
                     QStringLiteral("Log enregistré dans %1.").arg(QDir::toNativeSeparators(other.path())));
            QCOMPARE(listLogs(other.path()).size(), 1);
            QCOMPARE(controller().logs().logs().size(), 0);
        } else {
            QVERIFY(QFile::remove(logs));
            click(*root, "unsavedDrivesRetry");
            QTRY_COMPARE(m_shell.notices.size(), 3);
            QCOMPARE(m_shell.notices.last(),
                     QStringLiteral("Log enregistré et chiffré. Cliquez sur « Envoyer à QEM »."));
            QCOMPARE(controller().logs().logs().size(), 1);
        }
        QCOMPARE(controller().recorder().unsavedCount(), 0);
        controller().notifyNow();
        QVERIFY(!shown(banner));
    }

    void recStopPointsToTheLogsTabForSixSeconds() {
        connectCar();
        RecButton rec(controller().recorder(), controller().profiles(), controller().connection(), m_shell);
        rec.show();
        QCOMPARE(rec.toolTip(), QStringLiteral("Enregistrer un log « %1 » (chiffré, pour QEM)")
                                    .arg(controller().profiles().selectedProfile().name));
        rec.click();
        QTRY_VERIFY(controller().recorder().isRecording() && !controller().recorder().isBusy());
        rec.refresh(); // the top bar refreshes it on each notification
        QCOMPARE(rec.toolTip(), QStringLiteral("Arrêter l'enregistrement"));
        QVERIFY(rec.text().startsWith(QStringLiteral("REC  00:0")));
        rec.click();
        QTRY_VERIFY(!controller().recorder().isRecording() && !controller().recorder().isBusy());
        QTRY_COMPARE(m_shell.notices.size(), 1);
        QCOMPARE(m_shell.notices.last(), QStringLiteral("Log enregistré. Onglet LOGS pour l'envoyer à QEM."));
        QCOMPARE(m_shell.durations.last(), 6000ms);
        QVERIFY(m_shell.actions.last().has_value());
        QCOMPARE(m_shell.actions.last()->label, QStringLiteral("LOGS"));
        m_shell.actions.last()->run();
        QCOMPARE(m_shell.logsTabs, 1);
    }

    void deletingALogAsksFirstAndNamesIt() {
        setClientName(QStringLiteral("Jean"));
        connectCar();
        LogsScreen screen(recordingObjects(controller()), m_shell);
        screen.show();
        pressAndSettle(screen, "recordMainButton", true);
        pressAndSettle(screen, "recordMainButton", false);
        QCOMPARE(controller().logs().logs().size(), 1);
        const LogInfo log = controller().logs().logs().first();

        click(screen, "logDeleteButton");
        auto* dialog = screen.findChild<Overlay*>(QStringLiteral("deleteLogDialog"));
        QVERIFY(dialog);
        QVERIFY(find<QLabel>(*dialog, QStringLiteral("deleteDialogLog"))->text().startsWith(log.profile));
        click(*dialog, "cancelDeleteButton");
        QTest::qWait(20);
        QCOMPARE(controller().logs().logs().size(), 1);
        QVERIFY(QFile::exists(log.path));

        click(screen, "logDeleteButton");
        dialog = screen.findChild<Overlay*>(QStringLiteral("deleteLogDialog"));
        QVERIFY(dialog);
        click(*dialog, "confirmDeleteButton");
        QTRY_VERIFY(controller().logs().logs().isEmpty());
        controller().notifyNow();
        QVERIFY(!QFile::exists(log.path));
        QCOMPARE(find<QLabel>(screen, QStringLiteral("savedLogsCount"))->text(), QStringLiteral("0"));
        QVERIFY(screen.findChildren<QWidget*>(QStringLiteral("logCard")).isEmpty());
        QVERIFY(shown(find(screen, QStringLiteral("noLogsText"))));
    }
};

QEM_WIDGET_TEST_MAIN(TestRecordingScreens)
#include "test_recording_screens.moc"
