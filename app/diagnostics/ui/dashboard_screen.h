#pragma once

#include "dashboard_timings.h"
#include "diagnostics/signal_table.h"

#include <QWidget>
#include <array>

class ChangeNotifier;
class EngineCard;
class FuelCard;
class LiveState;
class Tile;
class TrimTile;
class VehicleConnection;

// The advanced dashboard: fuel card, engine card and a grid of six tiles in
// the upper row (7 parts of the height; widths 5, 5 and 4 parts), the lambda
// and manifold-pressure tiles and the fuel trims (twice as wide) in the lower
// row (3 parts).
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    DashboardScreen(const LiveState& live, const VehicleConnection& connection, ChangeNotifier& changes,
                    const DashboardTimings& timings = {}, QWidget* parent = nullptr);

    FuelCard* fuelCard() const { return m_fuel; }
    EngineCard* engineCard() const { return m_engine; }
    TrimTile* trimTile() const { return m_trims; }
    // The tile of `sig`, or nullptr when the dashboard has none.
    Tile* tile(Sig sig) const;

    // Shows the live values; called on each change notification.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    const LiveState& m_live;
    const VehicleConnection& m_connection;
    FuelCard* m_fuel;
    EngineCard* m_engine;
    TrimTile* m_trims;
    std::array<Tile*, 8> m_tiles{};
};
