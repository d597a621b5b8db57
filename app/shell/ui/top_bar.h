#pragma once

#include "core/link_status.h"
#include "diagnostics/poll_stats.h"

#include <QColor>
#include <QList>
#include <QWidget>
#include <optional>

class AccountMenu;
class AppController;
class HelpMenuButton;
class QLabel;
class QPushButton;
class QSpacerItem;
class RecButton;
class ShellActions;
class VinBar;
class ModeSwitch;

// What the status chip says and in which colour.
QString statusChipText(LinkStatus status, const std::optional<QString>& adapterName);
// The same without the adapter's name, for a narrow bar: "EN DIRECT".
QString statusChipShortText(LinkStatus status);
QColor statusChipColour(LinkStatus status);
// One line each for the status message, the protocol, the adapter label and
// the polling rate, leaving out the absent ones.
QString statusChipTooltip(const QString& message, const std::optional<QString>& protocol,
                          const std::optional<QString>& adapterLabel,
                          const std::optional<PollStats>& polling = std::nullopt);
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

    // In a narrow window the bar first tightens (smaller gaps, no logo caption
    // or battery icon, the car's title elided); only in a window too narrow
    // even for that does the status chip keep only its icon, its text then
    // in the tooltip.
    int compactness() const { return m_level; }
    bool isCompact() const { return m_level >= kIconOnly; }

signals:
    void tabPressed(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static constexpr int kTight = 1;
    // The chip says the status without the adapter's name.
    static constexpr int kShortChip = 2;
    // The car's title takes less room still.
    static constexpr int kShortTitle = 3;
    // The tabs lose their padding, the inbox's words give way to its count.
    static constexpr int kShortTabs = 4;
    static constexpr int kIconOnly = 5;

    void applyCompact();
    // Lays the bar out at that compactness.
    void applyLevel(int level);
    void showChip();
    // The width and the words the last layout was made for.
    QString layoutKey() const;
    // "RÉCEPTION (3)": the inbox tab with its count of new reports.
    QString inboxTabText() const;
    void showInboxTab();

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
    QWidget* m_caption = nullptr;
    QSpacerItem* m_logoGap = nullptr;
    QSpacerItem* m_switchGap = nullptr;
    QString m_chipShortText;
    QString m_layoutKey;
    int m_level = 0;
    QString m_chipText;
    // The inbox tab's full words, with its count.
    QString m_inboxText;
    int m_selectedTab = 0;
};
