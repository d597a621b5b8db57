#pragma once

#include "core/link_status.h"
#include "dashboard_timings.h"
#include "gauge_math.h"
#include "ui/card.h"

#include <QList>
#include <QString>
#include <optional>

class EthanolRing;
class QLabel;
class Sparkline;
class SpeedRpmGauge;
class ThrottleBar;

// The simple screen's ethanol card: the ring, what the content means for the
// driver, and a reminder that the reading settles after filling up.
class EthanolCard : public Card {
    Q_OBJECT
public:
    explicit EthanolCard(const DashboardTimings& timings = {}, QWidget* parent = nullptr);

    // Chooses every text again in the current language.
    void setState(std::optional<double> ethanol, LinkStatus status);

    EthanolRing* ring() const { return m_ring; }
    QString message() const;
    QString footnote() const;

private:
    EthanolRing* m_ring;
    QLabel* m_message;
    QLabel* m_footnote;
    gauge::EthanolSteps m_tintSteps;
};

// The advanced dashboard's fuel card: the ring, the one-minute ethanol trend,
// the extremes since the connection and the tank level.
class FuelCard : public Card {
    Q_OBJECT
public:
    explicit FuelCard(const DashboardTimings& timings = {}, QWidget* parent = nullptr);

    void setState(std::optional<double> ethanol, const QList<double>& trend, std::optional<double> minimum,
                  std::optional<double> maximum, std::optional<double> fuel);

    EthanolRing* ring() const { return m_ring; }
    Badge* badge() const { return m_badge; }
    Sparkline* trend() const { return m_trend; }
    QString trendCaption() const;
    QString minMaxText() const;
    QString tankText() const;

private:
    EthanolRing* m_ring;
    Badge* m_badge;
    QLabel* m_trendCaption;
    Sparkline* m_trend;
    QLabel* m_minMaxCaption;
    QLabel* m_minMax;
    QLabel* m_tankCaption;
    QLabel* m_tank;
    gauge::EthanolSteps m_tintSteps;
};

// The advanced dashboard's engine card: throttle in the title row, the
// speed/rpm gauge as body.
class EngineCard : public Card {
    Q_OBJECT
public:
    explicit EngineCard(const DashboardTimings& timings = {}, QWidget* parent = nullptr);

    void setState(std::optional<double> speed, std::optional<double> rpm, std::optional<double> throttle);

    SpeedRpmGauge* gauge() const { return m_gauge; }
    ThrottleBar* throttle() const { return m_throttle; }

private:
    SpeedRpmGauge* m_gauge;
    ThrottleBar* m_throttle;
};
