#pragma once

#include "dashboard_timings.h"

#include <QWidget>

class ChangeNotifier;
class EthanolCard;
class LiveState;
class QHBoxLayout;
class VehicleConnection;

// The screen for non-specialists: large cards side by side, all of the same
// width. The ethanol card comes first, while there is ethanol to show; the
// other cards are added after it in their order.
class SimpleScreen : public QWidget {
    Q_OBJECT
public:
    SimpleScreen(const LiveState& live, const VehicleConnection& connection, ChangeNotifier& changes,
                 const DashboardTimings& timings = {}, QWidget* parent = nullptr);

    // Places `card` after the cards already there, with the same width; the
    // screen takes ownership. A card keeps its own contents up to date.
    void addCard(QWidget* card);
    // Places `card` at `index` among the cards (0 is the ethanol card's place).
    void insertCard(int index, QWidget* card);

    EthanolCard* ethanolCard() const { return m_ethanol; }

    // Shows the live values; called on each change notification.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    const LiveState& m_live;
    const VehicleConnection& m_connection;
    QHBoxLayout* m_cards;
    EthanolCard* m_ethanol;
};
