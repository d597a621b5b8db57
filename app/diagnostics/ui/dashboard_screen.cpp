#include "dashboard_screen.h"

#include "connection/vehicle_connection.h"
#include "core/change_notifier.h"
#include "dashboard_cards.h"
#include "diagnostics/live_data.h"
#include "diagnostics/live_state.h"
#include "tile.h"
#include "trim_tile.h"
#include "ui/stale_look.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

constexpr int kMargin = 16;
constexpr int kSpacing = 14;
// The grid's pairs, row by row, then the lower row.
constexpr std::array<Sig, 8> kTileSignals{Sig::ect,    Sig::oil,  Sig::iat,    Sig::volt,
                                          Sig::timing, Sig::load, Sig::lambda, Sig::map};

// Stretch factors decide the sizes alone, whatever the contents would like.
void ignoreHints(QWidget* widget) {
    widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

std::optional<double> valueIfSupported(const LiveState& live, Sig sig) {
    return live.isSupported(sig) ? live.value(sig) : std::nullopt;
}

std::optional<double> extreme(const QMap<Sig, double>& values, Sig sig) {
    const auto it = values.constFind(sig);
    return it == values.cend() ? std::nullopt : std::optional(*it);
}

} // namespace

DashboardScreen::DashboardScreen(const LiveState& live, const VehicleConnection& connection,
                                 ChangeNotifier& changes, const DashboardTimings& timings, QWidget* parent)
    : QWidget(parent), m_live(live), m_connection(connection), m_fuel(new FuelCard(timings)),
      m_engine(new EngineCard(timings)), m_trims(new TrimTile(live)) {
    setObjectName(QStringLiteral("dashboardScreen"));
    for (std::size_t i = 0; i < kTileSignals.size(); ++i)
        m_tiles[i] = new Tile(kTileSignals[i], timings.bar);

    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("tileGrid"));
    auto* gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(kSpacing);
    for (int i = 0; i < 6; ++i)
        gridLayout->addWidget(m_tiles[std::size_t(i)], i / 2, i % 2);
    for (int i = 0; i < 3; ++i)
        gridLayout->setRowStretch(i, 1);
    for (int i = 0; i < 2; ++i)
        gridLayout->setColumnStretch(i, 1);

    auto* upper = new QHBoxLayout;
    upper->setSpacing(kSpacing);
    for (auto [widget, stretch] : {std::pair<QWidget*, int>{m_fuel, 5}, {m_engine, 5}, {grid, 4}}) {
        ignoreHints(widget);
        upper->addWidget(widget, stretch);
    }
    auto* lower = new QHBoxLayout;
    lower->setSpacing(kSpacing);
    lower->addWidget(m_tiles[6], 1);
    lower->addWidget(m_tiles[7], 1);
    lower->addWidget(m_trims, 2);

    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    rows->setSpacing(kSpacing);
    rows->addLayout(upper, 7);
    rows->addLayout(lower, 3);

    connect(&changes, &ChangeNotifier::changed, this, &DashboardScreen::refresh);
    refresh();
}

Tile* DashboardScreen::tile(Sig sig) const {
    for (Tile* tile : m_tiles)
        if (tile->sig() == sig)
            return tile;
    return nullptr;
}

void DashboardScreen::showEvent(QShowEvent*) {
    refresh();
}

void DashboardScreen::refresh() {
    // A hidden screen catches up when it is shown again.
    if (!isVisible())
        return;
    const LiveState& live = m_live;
    const bool ethanol = ethanolShown(m_connection.status(), live);
    const std::optional<double> eth = valueIfSupported(live, Sig::eth);
    m_fuel->setVisible(ethanol);
    if (ethanol)
        m_fuel->setState(eth, live.history(Sig::eth), extreme(live.minimum(), Sig::eth),
                         extreme(live.maximum(), Sig::eth), valueIfSupported(live, Sig::fuel));
    m_engine->setState(valueIfSupported(live, Sig::speed), valueIfSupported(live, Sig::rpm),
                       valueIfSupported(live, Sig::throttle));

    // Greyed from the moment the values stop arriving.
    const bool stale = shownValuesStale(m_connection.status(), live);
    setStaleLook(m_fuel, stale);
    setStaleLook(m_engine, stale);
    setStaleLook(m_trims, stale);
    m_trims->refresh();
    const std::optional<double> lambda = valueIfSupported(live, Sig::lambda);
    for (Tile* tile : m_tiles) {
        setStaleLook(tile, stale);
        const Sig sig = tile->sig();
        QString note;
        if (sig == Sig::lambda && lambda && eth && ethanol)
            note = afrNoteText(*lambda, *eth);
        tile->setState(valueIfSupported(live, sig), live.isSupported(sig), live.history(sig), note);
    }
}
