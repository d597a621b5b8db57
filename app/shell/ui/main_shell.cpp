#include "main_shell.h"

#include "cloud/shop_inbox.h"
#include "cloud/telemetry.h"
#include "cloud/ui/inbox_screen.h"
#include "connection/code_readings.h"
#include "connection/ui/connection_dialog.h"
#include "connection/ui/demo_confirmation.h"
#include "connection/ui/replay_bar.h"
#include "connection/vehicle_connection.h"
#include "core/detached.h"
#include "core/json.h"
#include "core/texts.h"
#include "diagnostics/live_state.h"
#include "diagnostics/ui/dashboard_screen.h"
#include "diagnostics/ui/diagnostic_screen.h"
#include "diagnostics/ui/simple_code_card.h"
#include "diagnostics/ui/simple_screen.h"
#include "recording/log_store.h"
#include "recording/ui/driving_diagnosis_card.h"
#include "recording/ui/logs_screen.h"
#include "report/ui/report_save.h"
#include "review/open_log_request.h"
#include "review/replay_follow.h"
#include "review/ui/review_window.h"
#include "shell/app_controller.h"
#include "shell/ui/screen_objects.h"
#include "shell/ui/top_bar.h"
#include "ui/buttons.h"
#include "ui/fade_stack.h"
#include "ui/icons.h"
#include "ui/notice_bar.h"
#include "ui/theme.h"

#include <QCoroTimer>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

// The red box under the top bar while the link has failed.
class ErrorBanner : public QWidget {
public:
    ErrorBanner(AppController& controller, ShellActions& shell)
        : m_message(new QLabel), m_reconnect(buttons::outlined(QString(), theme::error, Icon::refresh)),
          m_demo(buttons::outlined(QString(), theme::accent, Icon::play)) {
        setObjectName(QStringLiteral("errorBanner"));
        m_message->setObjectName(QStringLiteral("bannerMessage"));
        m_reconnect->setObjectName(QStringLiteral("reconnectButton"));
        m_demo->setObjectName(QStringLiteral("bannerDemoButton"));
        m_message->setWordWrap(true);
        m_message->setFont(theme::bodyFont(12, QFont::DemiBold));
        m_message->setStyleSheet(QStringLiteral("color:%1;").arg(theme::text.name()));
        m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        auto* icon = new QLabel;
        icon->setPixmap(icons::pixmap(Icon::error, theme::error, 24, devicePixelRatioF()));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(16, 10, 12, 10);
        layout->setSpacing(12);
        layout->addWidget(icon, 0, Qt::AlignTop);
        layout->addWidget(m_message, 1);
        layout->addWidget(m_reconnect, 0, Qt::AlignVCenter);
        layout->addWidget(m_demo, 0, Qt::AlignVCenter);
        connect(m_reconnect, &QPushButton::clicked, this, [&shell] { shell.openConnectionDialog(); });
        // The demo ends the link and a recording with it: asked first, as the
        // connection dialog does.
        connect(m_demo, &QPushButton::clicked, this, [this, &controller] {
            startDemoAskingFirst(controller.connection(), controller.recorder(), this);
        });
    }

    void refresh(const QString& message) {
        m_message->setText(message);
        m_reconnect->setText(::tr(QStringLiteral("RECONNECTER"), QStringLiteral("RECONNECT")));
        m_demo->setText(::tr(QStringLiteral("MODE DÉMO"), QStringLiteral("DEMO MODE")));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(theme::faded(theme::error, 0.45), 1));
        painter.setBrush(theme::faded(theme::error, 0.10));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QLabel* m_message;
    QPushButton* m_reconnect;
    QPushButton* m_demo;
};

MainShell::MainShell(AppController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_topBar(new TopBar(controller, *this)),
      m_banner(new ErrorBanner(controller, *this)), m_content(new FadeStack), m_notice(nullptr) {
    setObjectName(QStringLiteral("mainShell"));
    m_content->setObjectName(QStringLiteral("contentArea"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_topBar);
    auto* replayBar = new ReplayBar(controller.connection(), controller.changes());
    layout->addWidget(replayBar);
    // The review a replay came from comes back from the bar.
    replayBar->setReviewOpener([this] {
        if (m_review) {
            m_review->show();
            m_review->raise();
        }
    });
    auto* bannerRow = new QVBoxLayout;
    bannerRow->setContentsMargins(16, 12, 16, 0);
    bannerRow->addWidget(m_banner);
    layout->addLayout(bannerRow);
    auto* contentRow = new QVBoxLayout;
    contentRow->setContentsMargins(16, 14, 16, 16);
    contentRow->addWidget(m_content);
    layout->addLayout(contentRow, 1);
    m_notice = new NoticeBar(this);

    connect(m_topBar, &TopBar::tabPressed, this, &MainShell::selectTab);
    connect(&m_controller.changes(), &ChangeNotifier::changed, this, &MainShell::refresh);
    // A received log opens in the review, with the key this staff member chose last.
    connect(&m_controller.inbox(), &ShopInbox::openLog, this,
            [this](const QString& path) { openDriveReview(path); });
    refresh();
}

MainShell::~MainShell() = default;

QWidget* MainShell::screen(Screen which) {
    QWidget*& slot = m_screens[static_cast<std::size_t>(which)];
    if (slot)
        return slot;
    switch (which) {
    case Screen::simple: {
        AppController& c = m_controller;
        auto* simple = new SimpleScreen(c.live(), c.connection(), c.changes());
        simple->addCard(new SimpleCodeCard(c.codes(), c.connection(), c.changes(), *this));
        simple->addCard(new DrivingDiagnosisCard(recordingObjects(c), *this));
        slot = simple;
        break;
    }
    case Screen::dashboard:
        slot = new DashboardScreen(m_controller.live(), m_controller.connection(), m_controller.changes());
        break;
    case Screen::diagnostic:
        slot =
            new DiagnosticScreen(m_controller.live(), m_controller.connection(), m_controller.codes(),
                                 m_controller.tuned(), m_controller.session(), m_controller.changes(), *this);
        break;
    case Screen::logs:
        slot = new LogsScreen(recordingObjects(m_controller), *this);
        break;
    case Screen::inbox: {
        auto* inbox = new InboxScreen(m_controller.inbox(), *this);
        connect(&m_controller.changes(), &ChangeNotifier::changed, inbox, &InboxScreen::refresh);
        connect(inbox, &InboxScreen::reportRequested, this, &MainShell::saveInboxReport);
        slot = inbox;
        break;
    }
    }
    // Kept in the order of the tabs, whatever the order they were built in.
    int index = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(which); ++i)
        index += m_screens[i] ? 1 : 0;
    m_content->insertWidget(index, slot);
    return slot;
}

QWidget* MainShell::currentScreen() {
    if (m_controller.simpleMode())
        return screen(Screen::simple);
    switch (m_selectedTab) {
    case 1:
        return screen(Screen::diagnostic);
    case 2:
        return screen(Screen::logs);
    case 3:
        if (m_controller.inbox().isStaff())
            return screen(Screen::inbox);
        return screen(Screen::dashboard);
    default:
        return screen(Screen::dashboard);
    }
}

bool MainShell::allScreensBuilt() const {
    return std::all_of(m_screens.begin(), m_screens.end(), [](const QWidget* s) { return s != nullptr; });
}

void MainShell::buildAllScreens() {
    for (const Screen which :
         {Screen::simple, Screen::dashboard, Screen::diagnostic, Screen::logs, Screen::inbox})
        screen(which);
}

ConnectionDialog* MainShell::connectionDialog() const {
    return m_dialog;
}

void MainShell::selectTab(int index) {
    static const char* const names[] = {"tableau", "diagnostic", "logs", "reception"};
    if (index < 0 || index > 3 || (index == 3 && !m_controller.inbox().isStaff()))
        return;
    m_controller.telemetry().logEvent(QStringLiteral("onglet"), ordered_json{{"onglet", names[index]}});
    m_selectedTab = index;
    refresh();
}

void MainShell::saveInboxReport(qint64 reportId) {
    const std::optional<InboxReport> report = m_controller.inbox().report(reportId);
    if (!report)
        return;
    bool given = false;
    const QString remark = QInputDialog::getMultiLineText(
        this, ::tr(QStringLiteral("RAPPORT PDF"), QStringLiteral("PDF REPORT")),
        ::tr(QStringLiteral("Remarque de l'atelier (facultative) :"),
             QStringLiteral("The shop's remark (optional):")),
        QString(), &given);
    if (!given)
        return;
    // The inbox's digest has no series: the report shows its figures without plots.
    PdfReportInput input = reportInputFromSummary(report->summary);
    input.vehicleTitle = report->vehicleTitle;
    input.customerName = report->customerName;
    input.customerEmail = report->customerEmail;
    input.customerMessage = report->message;
    input.remark = remark.trimmed();
    saveReport(this, *this, input);
}

void MainShell::showLogsTab() {
    m_selectedTab = 2;
    refresh();
}

void MainShell::openDriveReview(const QString& path) {
    openDriveReviewWithKey(path, m_controller.settings().shopKeyPath);
}

void MainShell::openDriveReviewWithKey(const QString& path, const QString& keyPath) {
    AppController& controller = m_controller;
    ReviewWindow* window = openReviewWindow(this, path, keyPath, [&controller](const QString& chosen) {
        controller.changeSettings([chosen](Settings& s) { s.shopKeyPath = chosen; });
    });
    m_review = window;
    // The replay shows on the dashboards under the review: the review steps aside.
    window->setReplayStarter(
        [&controller, window](std::shared_ptr<const Drive> drive, std::optional<double> from) {
            // A car or the demo in use ends only once the user says so (a recording is saved first).
            const LinkStatus status = controller.connection().status();
            if ((status == LinkStatus::live || status == LinkStatus::demo) &&
                QMessageBox::question(
                    window, ::tr(QStringLiteral("Rejouer le trajet"), QStringLiteral("Replay the drive")),
                    ::tr(QStringLiteral("La relecture remplace la connexion en cours (un enregistrement en "
                                        "cours est d'abord sauvegardé). Continuer ?"),
                         QStringLiteral("The replay takes the place of the current connection (a recording "
                                        "under way is saved first). Go on?"))) != QMessageBox::Yes)
                return;
            window->hide();
            runDetached(controller.connection().startReplay(std::move(drive), from));
        });
    // The review's cursor follows the replay of its drive.
    connect(&controller.changes(), &ChangeNotifier::changed, window,
            [window, &controller] { followReplay(window->review(), controller.connection().replay()); });
}

void MainShell::reviewLog(const QString& path, const QString& keyPath) {
    if (!keyPath.isEmpty())
        m_controller.changeSettings([keyPath](Settings& s) { s.shopKeyPath = keyPath; });
    openDriveReviewWithKey(path, keyPath.isEmpty() ? m_controller.settings().shopKeyPath : keyPath);
}

void MainShell::saveLogReport(const QString& path) {
    const QList<LogInfo> logs = m_controller.logs().logs();
    const auto listed =
        std::find_if(logs.begin(), logs.end(), [&path](const LogInfo& log) { return log.path == path; });
    LogInfo log;
    if (listed != logs.end())
        log = *listed;
    else
        log.path = path;
    const Settings& settings = m_controller.settings();
    ::saveLogReport(this, *this, log, {settings.clientName, settings.clientPhone, QString()});
}

void MainShell::chooseLogToReview() {
    const QString path = QFileDialog::getOpenFileName(
        this, ::tr(QStringLiteral("Ouvrir un log"), QStringLiteral("Open a log")), QString(),
        ::tr(QStringLiteral("Logs QEM (*.qemlog);;Tous les fichiers (*)"),
             QStringLiteral("QEM logs (*.qemlog);;All files (*)")));
    if (!path.isEmpty())
        openDriveReview(path);
}

void MainShell::refresh() {
    m_topBar->refresh(m_selectedTab);
    const bool failed = m_controller.connection().status() == LinkStatus::error;
    m_banner->setVisible(failed);
    if (failed)
        m_banner->refresh(m_controller.connection().statusMessage());
    m_content->showScreen(currentScreen());
    if (auto notice = m_controller.takePendingNotice())
        QTimer::singleShot(0, this, [this, text = *notice] { showNotice(text); });
}

void MainShell::showNotice(const QString& text, std::chrono::milliseconds duration,
                           std::optional<NoticeAction> action) {
    m_notice->showNotice(text, duration, std::move(action));
}

void MainShell::openConnectionDialog() {
    if (m_dialog)
        return;
    m_dialog = new ConnectionDialog(m_controller.connection(), m_controller.recorder(), m_controller,
                                    m_controller.changes(), this);
    m_dialog->start();
}

bool MainShell::event(QEvent* event) {
    // The screens not on show cost a good part of the start: they are built
    // once the first frame is out, when the event loop comes back.
    if (event->type() == QEvent::Paint && !std::exchange(m_buildScheduled, true))
        QTimer::singleShot(0, this, &MainShell::buildAllScreens);
    return QWidget::event(event);
}

void MainShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window restored from the task bar is not a new appearance.
    if (event->spontaneous())
        return;
    ++m_appearance;
    runDetached(openDialogAfterStart());
}

void MainShell::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        ++m_appearance;
}

QCoro::Task<> MainShell::openDialogAfterStart() {
    QPointer<MainShell> self(this);
    const int appearance = m_appearance;
    // After the first frame, and only once the controller has loaded its state.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self)
        co_return;
    co_await m_controller.waitInitialised();
    if (!self || appearance != m_appearance || !isVisible())
        co_return;
    // "--open-log FILE" opens that drive's review, once per run; the
    // connection can wait while the user reads it.
    const std::optional<OpenLogRequest> log = openLogRequest(m_controller.arguments());
    if (log && !std::exchange(m_logOpened, true))
        reviewLog(log->path, log->keyPath.value_or(QString()));
    // "--demo" starts the simulated car instead, once per run (shows, videos, first contact).
    if (m_controller.arguments().contains(QStringLiteral("--demo")) && !std::exchange(m_demoStarted, true))
        co_await m_controller.connection().startDemo();
    else if (!log)
        openConnectionDialog();
}
