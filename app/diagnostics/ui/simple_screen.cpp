#include "simple_screen.h"

#include "connection/vehicle_connection.h"
#include "core/change_notifier.h"
#include "dashboard_cards.h"
#include "diagnostics/live_data.h"
#include "diagnostics/live_state.h"
#include "ui/stale_look.h"

#include <QHBoxLayout>

namespace {
constexpr int kMargin = 20;
constexpr int kSpacing = 16;
} // namespace

SimpleScreen::SimpleScreen(const LiveState& live, const VehicleConnection& connection,
                           ChangeNotifier& changes, const DashboardTimings& timings, QWidget* parent)
    : QWidget(parent), m_live(live), m_connection(connection), m_cards(new QHBoxLayout(this)),
      m_ethanol(new EthanolCard(timings)) {
    setObjectName(QStringLiteral("simpleScreen"));
    m_cards->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_cards->setSpacing(kSpacing);
    addCard(m_ethanol);
    connect(&changes, &ChangeNotifier::changed, this, &SimpleScreen::refresh);
    refresh();
}

void SimpleScreen::addCard(QWidget* card) {
    insertCard(m_cards->count(), card);
}

void SimpleScreen::insertCard(int index, QWidget* card) {
    // Ignoring the cards' own size hints is what makes the stretch factors
    // give every visible card the same width.
    QSizePolicy policy = card->sizePolicy();
    policy.setHorizontalPolicy(QSizePolicy::Ignored);
    card->setSizePolicy(policy);
    m_cards->insertWidget(index, card, 1);
}

void SimpleScreen::showEvent(QShowEvent*) {
    refresh();
}

void SimpleScreen::refresh() {
    // A hidden screen catches up when it is shown again.
    if (!isVisible())
        return;
    const LiveState& live = m_live;
    const bool shown = ethanolShown(m_connection.status(), live);
    m_ethanol->setVisible(shown);
    setStaleLook(m_ethanol, shownValuesStale(m_connection.status(), live));
    if (shown)
        m_ethanol->setState(live.isSupported(Sig::eth) ? live.value(Sig::eth) : std::nullopt,
                            m_connection.status());
}
