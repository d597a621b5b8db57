// The inbox tab in the main window: a staff account gets it, with the count
// of new reports; a customer never does, and cannot select it; a received log
// opens in the drive review.

#include "await.h"
#include "backend_fixture.h"
#include "cloud/account_session.h"
#include "cloud/shop_inbox.h"
#include "cloud/ui/inbox_screen.h"
#include "connection/vehicle_connection.h"
#include "controller_timings.h"
#include "core/texts.h"
#include "fake_ports.h"
#include "recording/log_files.h"
#include "recording/log_object.h"
#include "recording/log_store.h"
#include "review/drive_review.h"
#include "shell/app_controller.h"
#include "shell/ui/main_shell.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/fade_stack.h"
#include "ui/theme.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

class TestInboxTab : public QObject {
    Q_OBJECT

    qem_test::FakePorts m_ports; // no search ever reaches the machine's real ports
    qem_backend::LocalBackend m_backend;
    QTemporaryDir m_configFolder;
    std::string m_aliceId;

private slots:
    void initTestCase() {
        // The window's palette and fonts, as the program sets them.
        theme::apply(*qApp);
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_configFolder.path()));
        QVERIFY(m_backend.start());
        m_backend.addUser({{}, "dana@qem.test", "Dana-passw0rd!", "Dana", "", true, true});
        m_aliceId = m_backend.addUser(
            {{}, qem_test::kAlice, qem_test::kAlicePassword, "Alice Martin", "", false, true});
        qem_test::useLocalBackend(m_backend, m_configFolder.path());
    }
    void init() {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        qem_test::clearDataFolder();
        m_backend.sql("delete from public.diag_submissions");
        qem_test::clearDeliveries(m_backend);
    }

    void onlyStaffGetTheTab_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("tabText"); // empty: no tab
        QTest::newRow("staff") << "dana@qem.test"
                               << "Dana-passw0rd!"
                               << "fr"
                               << "RÉCEPTION (2)";
        QTest::newRow("staff, English") << "dana@qem.test"
                                        << "Dana-passw0rd!"
                                        << "en"
                                        << "INBOX (2)";
        QTest::newRow("customer") << QString::fromStdString(qem_test::kAlice)
                                  << QString::fromStdString(qem_test::kAlicePassword) << "fr"
                                  << "";
    }
    void onlyStaffGetTheTab() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, language);
        QFETCH(QString, tabText);
        qem_test::addInboxReport(m_backend, m_aliceId, "a.qemlog", "AAAA");
        const long long newest = qem_test::addInboxReport(m_backend, m_aliceId, "b.qemlog", "BBBB");
        AppController controller(qem_test::shortControllerTimings());
        qem_test::await(controller.waitInitialised());
        controller.changeSettings([&language](Settings& settings) { settings.language = language; });
        applyLanguage(language);
        controller.setSimpleMode(false);
        // The demo car instead of the start-up search, then still.
        controller.setArguments({QStringLiteral("--demo")});
        MainShell shell(controller);
        shell.resize(1600, 900);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        QTRY_COMPARE(controller.connection().status(), LinkStatus::demo);
        qem_test::await(controller.connection().disconnect());
        auto* tab = shell.findChild<QPushButton*>(QStringLiteral("tab3"));
        QVERIFY(tab);
        QVERIFY(tab->isHidden());

        qem_test::await(controller.session().signIn(email, password));
        controller.notifyNow();
        auto* stack = shell.findChild<FadeStack*>();
        if (tabText.isEmpty()) {
            QTest::qWait(50);
            controller.notifyNow();
            QVERIFY(tab->isHidden());
            QVERIFY(!controller.inbox().isStaff());
            shell.selectTab(3);
            QCOMPARE(shell.selectedTab(), 0);
            QVERIFY(stack->currentWidget() != shell.findChild<InboxScreen*>());
            return;
        }
        QTRY_COMPARE(tab->text(), tabText);
        QVERIFY(!tab->isHidden());
        QTest::mouseClick(tab, Qt::LeftButton);
        QCOMPARE(shell.selectedTab(), 3);
        QTRY_COMPARE(stack->currentWidget(), shell.findChild<InboxScreen*>());
        if (const QString shots = qEnvironmentVariable("QEM_INBOX_SHOTS"); !shots.isEmpty()) {
            QTRY_VERIFY(!controller.inbox().isRefreshing() && !controller.inbox().reports().isEmpty());
            controller.notifyNow();
            QTest::qWait(400);
            shell.grab().save(shots + QStringLiteral("/window_") + language + QStringLiteral(".png"));
        }

        // Opening a report hands its log to the window, and the count follows.
        QSignalSpy opened(&controller.inbox(), &ShopInbox::openLog);
        qem_test::await(controller.inbox().openReport(newest));
        QCOMPARE(opened.count(), 1);
        controller.notifyNow();
        QTRY_COMPARE(tab->text(), tabText.replace(u'2', u'1'));

        // Signing out takes the tab away.
        qem_test::await(controller.signOut());
        controller.notifyNow();
        QTRY_VERIFY(tab->isHidden());
        QVERIFY(controller.inbox().reports().isEmpty());
        qem_test::await(controller.connection().disconnect());
    }

    // Opening a received report opens its log in the review window, decrypted
    // with the key file this staff member chose before.
    void openingAReportOpensItsReview() {
        AppController controller(qem_test::shortControllerTimings());
        qem_test::await(controller.waitInitialised());
        QVERIFY(controller.logs().key().has_value());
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
        const LogInfo sealed = writeLogFiles(logObject(drive), controller.logs().key(), dir.path());
        const QByteArray bytes = qem_test::readFile(sealed.path);
        const long long id =
            qem_test::addInboxReport(m_backend, m_aliceId, "sealed.qemlog", bytes.toStdString());
        const QString key = QStringLiteral(DEV_LOG_KEY_PEM);
        controller.changeSettings([key](Settings& s) { s.shopKeyPath = key; });
        controller.setSimpleMode(false);
        controller.setArguments({QStringLiteral("--demo")});
        MainShell shell(controller);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        QTRY_COMPARE(controller.connection().status(), LinkStatus::demo);
        qem_test::await(controller.connection().disconnect());
        qem_test::await(
            controller.session().signIn(QStringLiteral("dana@qem.test"), QStringLiteral("Dana-passw0rd!")));
        QTRY_VERIFY(controller.inbox().isStaff());
        QTRY_VERIFY(!controller.inbox().isRefreshing() && controller.inbox().report(id));
        QVERIFY(!shell.reviewWindow());

        const QString received = qem_test::await(controller.inbox().openReport(id));
        QVERIFY(!received.isEmpty());
        QTRY_VERIFY(shell.reviewWindow());
        auto* review = shell.reviewWindow()->findChild<DriveReview*>();
        QVERIFY(review);
        QCOMPARE(review->path(), received);
        QTRY_COMPARE(review->state(), DriveReview::State::ready);
        QVERIFY2(review->loaded().wholeDrive(), qPrintable(review->problem()));
        QCOMPARE(review->drive()->channels.front().values, (std::vector<double>{800, 900, 1000}));
        qem_test::await(controller.signOut());
    }
};

QEM_WIDGET_TEST_MAIN(TestInboxTab)
#include "test_inbox_tab.moc"
