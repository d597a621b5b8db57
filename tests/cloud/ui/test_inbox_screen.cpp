// The inbox tab on the shop's inbox against the local backend: what staff see
// in both languages, opening a report, marking it answered, the next page.

#include "await.h"
#include "backend_fixture.h"
#include "cloud/shop_inbox.h"
#include "cloud/ui/inbox_screen.h"
#include "core/texts.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/shell_actions.h"
#include "ui/theme.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>

using namespace std::chrono_literals;

namespace {

class NoticeShell : public ShellActions {
public:
    QStringList notices;
    void showNotice(const QString& text, std::chrono::milliseconds, std::optional<NoticeAction>) override {
        notices << text;
    }
    void openConnectionDialog() override {}
};

} // namespace

class TestInboxScreen : public QObject {
    Q_OBJECT

    qem_backend::LocalBackend m_backend;
    std::string m_aliceId;
    std::string m_bobId;
    std::unique_ptr<BackendClient> m_client;
    qem_test::TestAccount m_account;

private slots:
    void initTestCase() {
        // The window's palette and fonts, as the program sets them.
        theme::apply(*qApp);
        QVERIFY(m_backend.start());
        m_backend.addUser({{}, "dana@qem.test", "Dana-passw0rd", "Dana", "", true, true});
        m_aliceId = m_backend.addUser(
            {{}, qem_test::kAlice, qem_test::kAlicePassword, "Alice Martin", "", false, true});
        m_bobId =
            m_backend.addUser({{}, qem_test::kBob, qem_test::kBobPassword, "Bob Durand", "", false, true});
        m_backend.setTunedVehicle("VF1AAAAA000000000", {{"label", "Mégane RS E85"}, {"owner_name", "Alice"}});
        m_client = std::make_unique<BackendClient>(qem_test::shortBackendOptions());
        m_client->configure(qem_test::cloudConfigOf(m_backend), QStringLiteral("install"));
        m_client->setAccountTokens(&m_account);
        m_account.signIn(m_backend, "dana@qem.test");
    }
    void init() {
        qem_test::clearDataFolder();
        qem_test::clearDeliveries(m_backend);
        m_backend.sql("delete from public.diag_submissions");
    }

    // Out of sight the screen leaves its rows as they were at each
    // notification, and shows what came meanwhile when it appears again.
    void hiddenScreenCatchesUpWhenShown() {
        qem_test::addInboxReport(m_backend, m_aliceId, "a.qemlog", "AAAA");
        ShopInbox inbox(*m_client);
        inbox.setStaff(true);
        NoticeShell shell;
        InboxScreen screen(inbox, shell);
        connect(&inbox, &ShopInbox::changed, &screen, &InboxScreen::refresh);
        screen.resize(1280, 560);
        screen.show();
        auto* list = screen.findChild<QTreeWidget*>(QStringLiteral("inboxList"));
        QTRY_COMPARE(list->topLevelItemCount(), 1);
        screen.hide();
        qem_test::addInboxReport(m_backend, m_bobId, "b.qemlog", "BBBB");
        qem_test::await(inbox.refresh());
        QCOMPARE(inbox.reports().size(), 2);
        QCOMPARE(list->topLevelItemCount(), 1);
        screen.show();
        QTRY_COMPARE(list->topLevelItemCount(), 2);
    }

    void staffWorkTheirInbox_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("digest");
        QTest::newRow("fr") << "fr"
                            << "RÉCEPTION"
                            << "NOUVEAU"
                            << "13 min · codes 2 → 0 · E 62–71 % · ratés 3";
        QTest::newRow("en") << "en"
                            << "INBOX"
                            << "NEW"
                            << "13 min · codes 2 → 0 · E 62–71 % · misfires 3";
    }
    void staffWorkTheirInbox() {
        QFETCH(QString, language);
        QFETCH(QString, title);
        QFETCH(QString, status);
        QFETCH(QString, digest);
        applyLanguage(language);
        qem_test::addInboxReport(m_backend, m_aliceId, "a.qemlog", "AAAA", "répondu");
        qem_test::addInboxReport(m_backend, m_bobId, "b.qemlog", "BBBB", "vu", "1HGCM82633A004352");
        const long long newest = qem_test::addInboxReport(m_backend, m_aliceId, "c.qemlog", "sealed");
        ShopInbox::Options options;
        options.pageSize = 2;
        ShopInbox inbox(*m_client, options);
        inbox.setStaff(true);
        NoticeShell shell;
        InboxScreen screen(inbox, shell);
        // Standing in for the window's paced notifier.
        connect(&inbox, &ShopInbox::changed, &screen, &InboxScreen::refresh);
        screen.resize(1280, 560);
        screen.setStyleSheet(QStringLiteral("InboxScreen{background:#06070A;}"));
        screen.setAttribute(Qt::WA_StyledBackground);
        screen.show();
        // Coming into view reads the inbox.
        QTRY_VERIFY(inbox.refreshedAt().isValid() && !inbox.isRefreshing());
        auto* list = screen.findChild<QTreeWidget*>(QStringLiteral("inboxList"));
        QCOMPARE(screen.findChild<QLabel*>(QStringLiteral("inboxTitle"))->text(), title);
        QCOMPARE(list->topLevelItemCount(), 2);
        QTreeWidgetItem* first = list->topLevelItem(0);
        QCOMPARE(first->text(1), QStringLiteral("Alice Martin"));
        QCOMPARE(first->text(2), QStringLiteral("Mégane RS E85 · VF1AAAAA000000000"));
        QCOMPARE(first->text(4), digest);
        QCOMPARE(first->text(5), status);
        auto* more = screen.findChild<QPushButton*>(QStringLiteral("inboxMore"));
        QVERIFY(more->isVisible());
        more->click();
        QTRY_COMPARE(list->topLevelItemCount(), 3);
        QVERIFY(!more->isVisible());

        // Opening the newest: downloaded, handed over, seen.
        QSignalSpy opened(&inbox, &ShopInbox::openLog);
        first = list->topLevelItem(0);
        first->setSelected(true);
        screen.findChild<QPushButton*>(QStringLiteral("inboxOpen"))->click();
        QTRY_COMPARE(opened.count(), 1);
        QTRY_COMPARE(qem_test::inboxStatusAt(m_backend, newest), std::string("vu"));
        QVERIFY(list->topLevelItem(0)->text(5).endsWith(QStringLiteral("✓")));
        const QString grab = qEnvironmentVariable("QEM_INBOX_SHOTS");
        if (!grab.isEmpty())
            screen.grab().save(grab + QStringLiteral("/inbox_") + language + QStringLiteral(".png"));
        list->topLevelItem(0)->setSelected(true);
        screen.findChild<QPushButton*>(QStringLiteral("inboxAnswered"))->click();
        QTRY_COMPARE(qem_test::inboxStatusAt(m_backend, newest), std::string("répondu"));
        QVERIFY(shell.notices.isEmpty());

        // Offline: the list stays, and the screen says it could not be refreshed.
        m_backend.setRefusing(true);
        screen.findChild<QPushButton*>(QStringLiteral("inboxRefresh"))->click();
        QTRY_VERIFY(inbox.problem().has_value());
        m_backend.setRefusing(false);
        QCOMPARE(list->topLevelItemCount(), 3);
        QCOMPARE(screen.findChild<QLabel*>(QStringLiteral("inboxState"))->text(), *inbox.problem());
    }
};

QEM_WIDGET_TEST_MAIN(TestInboxScreen)
#include "test_inbox_screen.moc"
