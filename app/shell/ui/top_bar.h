#pragma once

#include "core/link_status.h"

#include <QColor>
#include <QList>
#include <QWidget>
#include <optional>

class AccountMenu;
class AppController;
class HelpMenuButton;
class QLabel;
class QPushButton;
class RecButton;
class ShellActions;
class VinBar;
class ModeSwitch;

// What the status chip says and in which colour.
QString statusChipText(LinkStatus status, const std::optional<QString>& adapterName);
QColor statusChipColour(LinkStatus status);
// One line each for the status message, the protocol and the adapter label, leaving out the absent ones.
QString statusChipTooltip(const QString& message, const std::optional<QString>& protocol,
                          const std::optional<QString>& adapterLabel);
// The adapter-side supply voltage, or "— V" before any reading.
QString batteryText(std::optional<double> volts);

// The bar at the top of the main window: logo, tabs (advanced mode), the
// simple/advanced switch, the vehicle and link indicators and the REC button
// (advanced mode) on the right, and at the right end the menu of language, data folder and about box.
class TopBar : public QWidget {
    Q_OBJECT
public:
    TopBar(AppController& controller, ShellActions& shell, QWidget* parent = nullptr);

    // Chooses every text and state again from the controller.
    void refresh(int selectedTab);

    // In a window too narrow for everything, the status chip keeps only its
    // icon; its text moves to the tooltip.
    bool isCompact() const { return m_compact; }

signals:
    void tabPressed(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyCompact();
    // "RÉCEPTION (3)": the inbox tab with its count of new reports.
    QString inboxTabText() const;
    // What the bar needs to show everything in full.
    int fullWidth() const;

    AppController& m_controller;
    ShellActions& m_shell;
    QList<QPushButton*> m_tabs;
    ModeSwitch* m_modeSwitch;
    QWidget* m_rightGroup;
    VinBar* m_vinBar;
    QLabel* m_batteryIcon;
    QLabel* m_batteryText;
    QPushButton* m_statusChip;
    AccountMenu* m_account;
    HelpMenuButton* m_help;
    RecButton* m_rec;
    std::optional<LinkStatus> m_chipStatus;
    bool m_compact = false;
    QString m_chipText;
    int m_selectedTab = 0;
};
