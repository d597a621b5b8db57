#pragma once

#include "ui/shell_actions.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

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
// dashboard, diagnostic or logs tab in advanced mode.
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

    // The screen on show: simple screen, dashboard, diagnostic or logs tab.
    QWidget* currentScreen() const;
    ConnectionDialog* connectionDialog() const;
    NoticeBar* noticeBar() const { return m_notice; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    QCoro::Task<> openDialogAfterStart();

    AppController& m_controller;
    TopBar* m_topBar;
    ErrorBanner* m_banner;
    FadeStack* m_content;
    NoticeBar* m_notice;
    QWidget* m_simple = nullptr;
    QWidget* m_dashboard = nullptr;
    QWidget* m_diagnostic = nullptr;
    QWidget* m_logs = nullptr;
    QPointer<ConnectionDialog> m_dialog;
    int m_selectedTab = 0;
    // Counts the shell's appearances, so a start-up dialog belongs to one of them.
    int m_appearance = 0;
    bool m_demoStarted = false;
};
