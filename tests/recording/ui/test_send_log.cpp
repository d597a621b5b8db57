#include "../log_fixtures.h"
#include "await.h"
#include "backend_fixture.h"
#include "cloud/account_session.h"
#include "cloud/backend_client.h"
#include "cloud/cloud_config.h"
#include "core/texts.h"
#include "desktop_standins.h"
#include "diagnostics/ui/code_widgets.h"
#include "recording/delivery.h"
#include "recording/log_store.h"
#include "recording/ui/driving_diagnosis_card.h"
#include "recording/ui/saved_logs_pane.h"
#include "recording/ui/send_report_dialog.h"
#include "shell/app_controller.h"
#include "shell/ui/screen_objects.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/shell_actions.h"
#include "widget_find.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <memory>

using namespace std::chrono_literals;

namespace {

using qem_test::kAlice;
using qem_test::kAlicePassword;

class RecordingShell : public ShellActions {
public:
    QStringList notices;
    QList<std::chrono::milliseconds> durations;

    void showNotice(const QString& text, std::chrono::milliseconds duration,
                    std::optional<NoticeAction>) override {
        notices << text;
        durations << duration;
    }
    void openConnectionDialog() override {}
};

// Catches the mailto: addresses the window hands to the desktop's URL launcher.
class AddressCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& address) { opened << address; }
};

using qem_test::find;

QPushButton* button(const QObject& root, const char* name) {
    return find<QPushButton>(root, QLatin1String(name));
}

bool shown(const QWidget* widget) {
    return widget->isVisibleTo(widget->window());
}

} // namespace

// The send buttons of the driving-diagnosis card and of the saved logs, the
// description dialog and the notices, on the real controller against the
// local backend, with stand-ins for the desktop's mail helpers.
class TestSendLog : public QObject {
    Q_OBJECT

    qem_backend::LocalBackend m_backend;
    QTemporaryDir m_configFolder;
    std::unique_ptr<qem_test::DesktopStandIns> m_desktop;
    AddressCatcher m_addresses;
    std::unique_ptr<AppController> m_controller;
    RecordingShell m_shell;

    AppController& controller() { return *m_controller; }

    LogInfo writeLog() {
        const LogInfo log = controller().logs().writeLogNow(qem_test::sampleDrive());
        controller().notifyNow();
        return log;
    }
    void signIn() {
        qem_test::await(controller().session().signIn(QString::fromStdString(kAlice),
                                                      QString::fromStdString(kAlicePassword)));
        QVERIFY(controller().backend().isUsable());
    }
    bool isSent(const LogInfo& log) {
        for (const LogInfo& info : controller().logs().logs())
            if (info.path == log.path)
                return info.sent;
        return false;
    }
    std::size_t announcements() const {
        std::size_t count = 0;
        for (const auto& call : m_backend.rpcCalls())
            count += call.fn == "report_diag";
        return count;
    }
    void waitUntilDelivered(const LogInfo& log) {
        QTRY_VERIFY(!controller().delivery().isDelivering(log.path));
        controller().notifyNow();
    }

private slots:
    void initTestCase() {
        // The session keeps its refresh token in a private file, never the desktop's keyring.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_configFolder.path()));
        QVERIFY(m_backend.start());
        m_backend.addUser({{}, kAlice, kAlicePassword, "Alice", "", false, true});
        qem_test::useLocalBackend(m_backend, m_configFolder.path());
        m_desktop = std::make_unique<qem_test::DesktopStandIns>();
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &m_addresses, "open");
    }
    void cleanupTestCase() { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); }

    void init() {
        qem_test::clearDataFolder();
        qem_test::clearDeliveries(m_backend);
        m_desktop->reset();
        m_addresses.opened.clear();
        m_shell = {};
        m_controller = std::make_unique<AppController>();
        // As the window does.
        m_controller->delivery().setAddressOpener(&QDesktopServices::openUrl);
        qem_test::await(m_controller->waitInitialised());
        applyLanguage(QStringLiteral("fr"));
    }
    void cleanup() { m_controller.reset(); }

    // Not signed in: no description asked; a mail program that takes the file
    // marks the report sent, and the card says so with its sent look.
    void theCardShowsAReportTheMailProgramTookAsSent_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("sentText");
        QTest::newRow("fr") << "fr"
                            << "Bilan envoyé à QEM";
        QTest::newRow("en") << "en"
                            << "Report sent to QEM";
    }
    void theCardShowsAReportTheMailProgramTookAsSent() {
        QFETCH(QString, language);
        QFETCH(QString, sentText);
        applyLanguage(language);
        const LogInfo log = writeLog();
        DrivingDiagnosisCard card(recordingObjects(controller()), m_shell);
        card.show();
        QVERIFY(shown(find(card, QStringLiteral("reportReadyBlock"))));
        QVERIFY(button(card, "reportSendButton")->isEnabled());

        button(card, "reportSendButton")->click();
        QVERIFY(!card.findChild<SendReportDialog*>());
        waitUntilDelivered(log);
        QTRY_VERIFY(card.delivered().has_value());
        QVERIFY(isSent(log));
        QCOMPARE(m_desktop->calls(QStringLiteral("xdg-email")).size(), 1);
        // The mail window says it all: no notice.
        QVERIFY(m_shell.notices.isEmpty());
        QVERIFY(shown(find(card, QStringLiteral("reportReadyBlock"))));
        QCOMPARE(find<QLabel>(card, QStringLiteral("reportReadyText"))->text(), sentText);
        QCOMPARE(find<IconView>(card, QStringLiteral("reportReadyIcon"))->icon(), Icon::mailRead);
        QVERIFY(!shown(button(card, "reportSendButton")));
        for (int step = 1; step <= 3; ++step)
            QVERIFY(find<StepMark>(card, QStringLiteral("step%1Mark").arg(step))->isDone());

        // Another card (a restart) has delivered nothing: the sent log is no current report.
        DrivingDiagnosisCard restarted(recordingObjects(controller()), m_shell);
        restarted.show();
        QVERIFY(!shown(find(restarted, QStringLiteral("reportReadyBlock"))));
        QVERIFY(!find<StepMark>(restarted, QStringLiteral("step3Mark"))->isDone());
    }

    // Without a mail program that attaches files, the mail opens without the
    // file, which stays unsent and ready on the card; the notice says what to
    // do. No file manager answers on this bus: only the folder is opened, and
    // the notice says that, not that the file is selected.
    void aManualMailLeavesTheReportReady_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("notice");
        QTest::newRow("fr") << "fr"
                            << "Votre messagerie ne permet pas de joindre le fichier automatiquement.\n"
                               "Son dossier est ouvert dans la fenêtre du gestionnaire de fichiers : glissez "
                               "« QEM_1QEME85DEMO000085_20260305_140709.qemlog » dans le mail, puis envoyez.";
        QTest::newRow("en") << "en"
                            << "Your e-mail software cannot attach the file automatically.\n"
                               "Its folder is open in the file manager window: drag "
                               "“QEM_1QEME85DEMO000085_20260305_140709.qemlog” into the e-mail, then send.";
    }
    void aManualMailLeavesTheReportReady() {
        QFETCH(QString, language);
        QFETCH(QString, notice);
        applyLanguage(language);
        m_desktop->setMailProgram(QString());
        const LogInfo log = writeLog();
        DrivingDiagnosisCard card(recordingObjects(controller()), m_shell);
        card.show();
        button(card, "reportSendButton")->click();
        QTRY_COMPARE(m_shell.notices.size(), 1);
        controller().notifyNow();
        QCOMPARE(m_shell.notices.first(), notice);
        QCOMPARE(m_shell.durations.first(), 14000ms);
        // The address went to the desktop's URL launcher, not to a program of ours.
        QCOMPARE(m_addresses.opened.size(), 1);
        QVERIFY(m_addresses.opened.first().toString().startsWith(QStringLiteral("mailto:?subject=")));
        QVERIFY(!isSent(log));
        QVERIFY(!card.delivered());
        QCOMPARE(find<QLabel>(card, QStringLiteral("reportReadyText"))->text(),
                 language == QLatin1String("fr") ? QStringLiteral("Bilan prêt")
                                                 : QStringLiteral("Report ready"));
        QVERIFY(shown(button(card, "reportSendButton")));
        QVERIFY(!find<StepMark>(card, QStringLiteral("step3Mark"))->isDone());
    }

    // Signed in: the description dialog first. CANCEL sends nothing; SEND
    // uploads and announces with the trimmed description.
    void signedInTheDialogAsksForTheDescription_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("texts"); // title, hint, cancel, send, notice
        QTest::newRow("fr") << "fr"
                            << QStringList{
                                   "Envoyer le bilan à QEM Zezidevevav",
                                   "Décrivez le problème : quand il apparaît, ce que vous ressentez, ce "
                                   "qui a été fait…",
                                   "ANNULER", "ENVOYER",
                                   "Bilan envoyé à QEM Zezidevevav. Nous revenons vers vous "
                                   "rapidement."};
        QTest::newRow("en") << "en"
                            << QStringList{
                                   "Send the report to QEM Zezidevevav",
                                   "Describe the problem: when it happens, what you feel, what has been "
                                   "done…",
                                   "CANCEL", "SEND",
                                   "Report sent to QEM Zezidevevav. We will get back to you shortly."};
    }
    void signedInTheDialogAsksForTheDescription() {
        QFETCH(QString, language);
        QFETCH(QStringList, texts);
        signIn();
        applyLanguage(language);
        const LogInfo log = writeLog();
        DrivingDiagnosisCard card(recordingObjects(controller()), m_shell);
        card.show();

        button(card, "reportSendButton")->click();
        auto* dialog = card.findChild<SendReportDialog*>();
        QVERIFY(dialog);
        QCOMPARE(find<QLabel>(*dialog, QStringLiteral("sendReportTitle"))->text(), texts[0]);
        QPlainTextEdit* field = dialog->messageField();
        QCOMPARE(field->placeholderText(), texts[1]);
        QCOMPARE(dialog->focusWidget(), field);
        // Five lines show; a sixth would not fit.
        const int line = field->fontMetrics().lineSpacing();
        QVERIFY(field->height() >= 5 * line && field->height() < 6 * line + 2 * line / 3);
        QCOMPARE(button(*dialog, "sendReportCancelButton")->text(), texts[2]);
        QCOMPARE(button(*dialog, "sendReportSendButton")->text(), texts[3]);
        button(*dialog, "sendReportCancelButton")->click();
        QTest::qWait(20);
        QVERIFY(m_backend.objects().empty());
        QCOMPARE(announcements(), std::size_t(0));
        QVERIFY(m_shell.notices.isEmpty());
        QVERIFY(!isSent(log));
        QVERIFY(shown(button(card, "reportSendButton")));

        button(card, "reportSendButton")->click();
        dialog = card.findChild<SendReportDialog*>();
        QVERIFY(dialog);
        dialog->messageField()->setPlainText(QStringLiteral("  Trou à l'accélération  \n"));
        button(*dialog, "sendReportSendButton")->click();
        QTRY_COMPARE(m_shell.notices.size(), 1);
        QCOMPARE(m_shell.notices.first(), texts[4]);
        QCOMPARE(m_shell.durations.first(), 5000ms);
        QCOMPARE(m_backend.objects().size(), std::size_t(1));
        QCOMPARE(announcements(), std::size_t(1));
        for (const auto& call : m_backend.rpcCalls())
            if (call.fn == "report_diag")
                QCOMPARE(call.body["p"]["message"].get<std::string>(), std::string("Trou à l'accélération"));
        QVERIFY(m_desktop->calls(QStringLiteral("xdg-email")).isEmpty());
        QVERIFY(isSent(log));
        controller().notifyNow();
        QVERIFY(card.delivered().has_value());
        QVERIFY(find<StepMark>(card, QStringLiteral("step3Mark"))->isDone());
    }

    // A log that is not whole is refused before anything leaves, and the
    // notice says so; the report stays unsent.
    void aDamagedLogIsRefusedWithANotice() {
        const LogInfo log = writeLog();
        const QByteArray whole = qem_test::readFile(log.path);
        // Cut inside its header: the length of the wrapped key runs past the end.
        qem_test::writeFile(log.path, whole.left(20));
        DrivingDiagnosisCard card(recordingObjects(controller()), m_shell);
        card.show();
        QVERIFY(button(card, "reportSendButton")->isEnabled());
        button(card, "reportSendButton")->click();
        QTRY_COMPARE(m_shell.notices.size(), 1);
        QCOMPARE(m_shell.notices.first(),
                 QFileInfo(log.path).fileName() +
                     QStringLiteral(" est endommagé ou incomplet : il n'est pas envoyé."));
        QVERIFY(m_desktop->calls(QStringLiteral("xdg-email")).isEmpty());
        QVERIFY(!isSent(log));
        QVERIFY(!card.delivered());
    }

    // A refused upload falls back to the mail; the notice starts with the reason.
    void aRefusedUploadSaysWhyAndMailsInstead() {
        signIn();
        const LogInfo log = writeLog();
        // Every request from here on is refused: the upload first.
        m_backend.setFault("*", qem_backend::Fault::answer(413, "trop gros"));
        DrivingDiagnosisCard card(recordingObjects(controller()), m_shell);
        card.show();
        button(card, "reportSendButton")->click();
        auto* dialog = card.findChild<SendReportDialog*>();
        QVERIFY(dialog);
        button(*dialog, "sendReportSendButton")->click();
        QTRY_COMPARE(m_shell.notices.size(), 1);
        QCOMPARE(m_shell.notices.first(),
                 QStringLiteral("Envoi direct à QEM impossible (413 trop gros) : envoi par mail à la place.\n"
                                "Le mail est prêt avec le fichier joint."));
        QCOMPARE(m_shell.durations.first(), 14000ms);
        QCOMPARE(announcements(), std::size_t(0));
        QVERIFY(isSent(log));
    }

    // The pane's button is held while its log is on its way, then the card
    // line says "sent".
    void theSavedLogsPaneHoldsTheButtonOfALogOnItsWay() {
        signIn();
        const LogInfo log = writeLog();
        qem_backend::Fault slow;
        slow.delay = 400ms;
        m_backend.setFault("/rest/v1/rpc/report_diag", slow);
        SavedLogsPane pane(controller().logs(), controller().delivery(), controller().backend(), m_shell);
        pane.refresh();
        pane.show();
        QPushButton* send = button(pane, "logSendButton");
        QCOMPARE(send->text(), QStringLiteral("ENVOYER À QEM"));
        QVERIFY(send->isEnabled());
        send->click();
        auto* dialog = pane.window()->findChild<SendReportDialog*>();
        QVERIFY(dialog);
        button(*dialog, "sendReportSendButton")->click();
        QTRY_VERIFY(controller().delivery().isDelivering(log.path));
        controller().notifyNow();
        pane.refresh();
        send = button(pane, "logSendButton");
        QVERIFY(!send->isEnabled());
        QCOMPARE(send->text(), QStringLiteral("ENVOI…"));
        waitUntilDelivered(log);
        pane.refresh();
        send = button(pane, "logSendButton");
        QVERIFY(send->isEnabled());
        QVERIFY(
            find<QLabel>(pane, QStringLiteral("logDetail"))->text().endsWith(QStringLiteral("  ·  envoyé")));
        QCOMPARE(m_shell.notices.size(), 1);
    }

private:
    // A saved-logs pane inside a window, as the LOGS tab has it.
    struct LogsWindow {
        QWidget window;
        SavedLogsPane* pane;
        LogsWindow(AppController& controller, ShellActions& shell)
            : pane(new SavedLogsPane(controller.logs(), controller.delivery(), controller.backend(), shell)) {
            (new QVBoxLayout(&window))->addWidget(pane);
            pane->refresh();
            window.show();
        }
    };

    // Another log saved: every card of the list is made again.
    void rebuildTheList(LogsWindow& logs) {
        QPointer<QWidget> card = find<QWidget>(*logs.pane, QStringLiteral("logCard"));
        controller().logs().writeLogNow(
            qem_test::sampleDrive(7, QStringLiteral("2026-03-06T09:00:00.000000")));
        controller().notifyNow();
        logs.pane->refresh();
        QTRY_VERIFY(!card);
    }

private slots:
    // The description dialog belongs to the window: the list rebuilt under it
    // leaves the dialog and what the user is typing.
    void theDescriptionDialogOutlivesARebuildOfTheList() {
        signIn();
        const LogInfo log = writeLog();
        LogsWindow logs(controller(), m_shell);
        button(*logs.pane, "logSendButton")->click();
        QPointer<SendReportDialog> dialog = logs.window.findChild<SendReportDialog*>();
        QVERIFY(dialog);
        dialog->messageField()->setPlainText(QStringLiteral("Trou à l'accélération, à froid"));
        rebuildTheList(logs);
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->messageField()->toPlainText(), QStringLiteral("Trou à l'accélération, à froid"));
        button(*dialog, "sendReportSendButton")->click();
        waitUntilDelivered(log);
        QTRY_COMPARE(m_shell.notices.size(), 1);
        QCOMPARE(announcements(), std::size_t(1));
        for (const auto& call : m_backend.rpcCalls())
            if (call.fn == "report_diag")
                QCOMPARE(call.body["p"]["message"].get<std::string>(),
                         std::string("Trou à l'accélération, à froid"));
    }

    // A delivery that ends after the list was rebuilt still says how it went.
    void aDeliveryEndingAfterARebuildStillSaysHowItWent_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("notice");
        QTest::newRow("uploaded") << true
                                  << "Bilan envoyé à QEM Zezidevevav. Nous revenons vers vous rapidement.";
        QTest::newRow("to attach by hand")
            << false
            << "Votre messagerie ne permet pas de joindre le fichier automatiquement.\n"
               "Son dossier est ouvert dans la fenêtre du gestionnaire de fichiers : glissez "
               "« QEM_1QEME85DEMO000085_20260305_140709.qemlog » dans le mail, puis envoyez.";
    }

    void aDeliveryEndingAfterARebuildStillSaysHowItWent() {
        QFETCH(bool, signedIn);
        QFETCH(QString, notice);
        if (signedIn) {
            signIn();
            qem_backend::Fault slow;
            slow.delay = 300ms;
            m_backend.setFault("/rest/v1/rpc/report_diag", slow);
        } else {
            m_desktop->setMailProgram(QString());
        }
        const LogInfo log = writeLog();
        LogsWindow logs(controller(), m_shell);
        button(*logs.pane, "logSendButton")->click();
        if (signedIn) {
            auto* dialog = logs.window.findChild<SendReportDialog*>();
            QVERIFY(dialog);
            button(*dialog, "sendReportSendButton")->click();
        }
        QVERIFY(controller().delivery().isDelivering(log.path));
        rebuildTheList(logs);
        QVERIFY(controller().delivery().isDelivering(log.path));
        waitUntilDelivered(log);
        QTRY_COMPARE(m_shell.notices.size(), 1);
        QCOMPARE(m_shell.notices.first(), notice);
    }
};

QEM_WIDGET_TEST_MAIN(TestSendLog)
#include "test_send_log.moc"
