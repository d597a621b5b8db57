#pragma once

#include "dashboard_timings.h"

#include <QWidget>

class AppController;
class EthanolCard;
class QHBoxLayout;
class ShellActions;

// The screen for non-specialists: large cards side by side, all of the same
// width. The ethanol card comes first, while there is ethanol to show; the
// other cards are added after it in their order.
class SimpleScreen : public QWidget {
    Q_OBJECT
public:
    SimpleScreen(AppController& controller, ShellActions& shell, const DashboardTimings& timings = {},
                 QWidget* parent = nullptr);

    // Places `card` after the cards already there, with the same width; the
    // screen takes ownership. A card keeps its own contents up to date.
    void addCard(QWidget* card);
    // Places `card` at `index` among the cards (0 is the ethanol card's place).
    void insertCard(int index, QWidget* card);

    EthanolCard* ethanolCard() const { return m_ethanol; }
    AppController& controller() const { return m_controller; }
    ShellActions& shell() const { return m_shell; }

    // Shows the controller's state; called on each of its notifications.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    AppController& m_controller;
    ShellActions& m_shell;
    QHBoxLayout* m_cards;
    EthanolCard* m_ethanol;
};
