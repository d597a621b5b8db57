#pragma once

#include "ui/shell_actions.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>
#include <array>

class AppController;
class ConnectionDialog;
class DashboardScreen;
class DiagnosticScreen;
class ErrorBanner;
class FadeStack;
class NoticeBar;
class SimpleScreen;
class TopBar;

// The main window's content once the program is ready: the top bar, the error
// banner while the link has failed, and one screen — the simple screen, or the
// dashboard, diagnostic or logs tab in advanced mode. Only the screen on show
// is built with the shell; the others follow right after its first frame, or
// at once when asked for before that.
class MainShell : public QWidget, public ShellActions {
    Q_OBJECT
public:
    explicit MainShell(AppController& controller, QWidget* parent = nullptr);
    ~MainShell() override;

    int selectedTab() const { return m_selectedTab; }
    void selectTab(int index);

    void showNotice(const QString& text, std::chrono::milliseconds duration = std::chrono::seconds(4),
                    std::optional<NoticeAction> action = std::nullopt) override;
    void openConnectionDialog() override;
    void showLogsTab() override;
    void openDriveReview(const QString& path) override;
    void chooseLogToReview() override;
    void saveLogReport(const QString& path) override;
    // Reviews `path` with the key file `keyPath`, which is then remembered;
    // with none, with the key remembered earlier (a later start asks this).
    void reviewLog(const QString& path, const QString& keyPath);
    // The review window opened last, while it is open.
    QWidget* reviewWindow() const { return m_review; }

    enum class Screen { simple, dashboard, diagnostic, logs, inbox };
    // The screen, built on the first call; the same object afterwards.
    QWidget* screen(Screen which);
    // The screen on show: simple screen, dashboard, diagnostic or logs tab.
    QWidget* currentScreen();
    // Every screen has been built.
    bool allScreensBuilt() const;
    ConnectionDialog* connectionDialog() const;
    NoticeBar* noticeBar() const { return m_notice; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void buildAllScreens();
    void openDriveReviewWithKey(const QString& path, const QString& keyPath);
    QCoro::Task<> openDialogAfterStart();
    // The selected inbox report's PDF, with the shop's remark asked first.
    void saveInboxReport(qint64 reportId);

    AppController& m_controller;
    TopBar* m_topBar;
    ErrorBanner* m_banner;
    FadeStack* m_content;
    NoticeBar* m_notice;
    // Indexed by Screen; null until built.
    std::array<QWidget*, 5> m_screens{};
    bool m_buildScheduled = false;
    QPointer<ConnectionDialog> m_dialog;
    QPointer<QWidget> m_review;
    int m_selectedTab = 0;
    // Counts the shell's appearances, so a start-up dialog belongs to one of them.
    int m_appearance = 0;
    bool m_demoStarted = false;
    bool m_logOpened = false;
};
