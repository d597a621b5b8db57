#include "dashboard_cards.h"

#include "core/texts.h"
#include "dashboard_texts.h"
#include "ethanol_ring.h"
#include "gauge_math.h"
#include "sparkline.h"
#include "speed_rpm_gauge.h"
#include "throttle_bar.h"
#include "ui/theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

namespace {

// QLabel repaints on every setText, even with the same text.
void setLabel(QLabel* label, const QString& text) {
    if (label->text() != text)
        label->setText(text);
}

void setTitleIfChanged(Card& card, const QString& title) {
    if (card.title() != title.toUpper())
        card.setTitle(title);
}

QLabel* makeLabel(const QString& name, const QFont& font, const QColor& colour) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color:%1;").arg(colour.name()));
    return label;
}

QFont spaced(QFont font, qreal spacing) {
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

// Cards follow the ethanol colour in steps: finer ones would redraw the whole
// card for changes nobody sees.
std::optional<QColor> ethanolTint(gauge::EthanolSteps& steps, std::optional<double> ethanol) {
    const std::optional<double> step = steps.follow(ethanol);
    if (!step)
        return std::nullopt;
    return gauge::ethanolColour(*step);
}

} // namespace

EthanolCard::EthanolCard(const DashboardTimings& timings, QWidget* parent)
    : Card(parent), m_ring(new EthanolRing(timings.ring)),
      m_message(
          makeLabel(QStringLiteral("ethanolMessage"), theme::bodyFont(16, QFont::DemiBold), theme::text)),
      m_footnote(makeLabel(QStringLiteral("ethanolFootnote"), theme::bodyFont(11.5), theme::muted)) {
    setObjectName(QStringLiteral("ethanolCard"));
    setBackdrop(theme::background);
    setTitle(QStringLiteral("% E85"));
    for (QLabel* label : {m_message, m_footnote}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
    }
    body()->addWidget(m_ring, 1);
    body()->addWidget(m_message);
    body()->addWidget(m_footnote);
    setState(std::nullopt, LinkStatus::off);
}

QString EthanolCard::message() const {
    return m_message->text();
}

QString EthanolCard::footnote() const {
    return m_footnote->text();
}

void EthanolCard::setState(std::optional<double> ethanol, LinkStatus status) {
    setTint(ethanolTint(m_tintSteps, ethanol));
    m_ring->setValue(ethanol);
    setLabel(m_message, dashboard::ethanolMessage(ethanol, status));
    setLabel(m_footnote, dashboard::ethanolFootnote());
}

FuelCard::FuelCard(const DashboardTimings& timings, QWidget* parent)
    : Card(parent), m_ring(new EthanolRing(timings.ring)), m_badge(new Badge),
      m_trendCaption(makeLabel(QStringLiteral("trendCaption"), spaced(theme::bodyFont(10, QFont::Bold), 1.4),
                               theme::muted)),
      m_trend(new Sparkline),
      m_minMaxCaption(makeLabel(QStringLiteral("minMaxCaption"),
                                spaced(theme::bodyFont(10, QFont::Bold), 1.4), theme::muted)),
      m_minMax(makeLabel(QStringLiteral("minMax"), theme::figureFont(13), theme::text)),
      m_tankCaption(makeLabel(QStringLiteral("tankCaption"), spaced(theme::bodyFont(10, QFont::Bold), 1.4),
                              theme::muted)),
      m_tank(makeLabel(QStringLiteral("tank"), theme::figureFont(13), theme::text)) {
    setObjectName(QStringLiteral("fuelCard"));
    setBackdrop(theme::background);
    m_badge->setObjectName(QStringLiteral("fuelBadge"));
    m_trend->setObjectName(QStringLiteral("ethanolTrend"));
    addTitleAccessory(m_badge);
    m_trend->setMinimumHeight(36);

    auto* figures = new QGridLayout;
    figures->setContentsMargins(0, 4, 0, 0);
    figures->setHorizontalSpacing(12);
    figures->setVerticalSpacing(2);
    figures->addWidget(m_minMaxCaption, 0, 0);
    figures->addWidget(m_minMax, 1, 0);
    figures->addWidget(m_tankCaption, 0, 1, Qt::AlignRight);
    figures->addWidget(m_tank, 1, 1, Qt::AlignRight);

    body()->addWidget(m_ring, 3);
    body()->addWidget(m_trendCaption);
    body()->addWidget(m_trend, 1);
    body()->addLayout(figures);
    setState(std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt);
}

QString FuelCard::trendCaption() const {
    return m_trendCaption->text();
}

QString FuelCard::minMaxText() const {
    return m_minMax->text();
}

QString FuelCard::tankText() const {
    return m_tank->text();
}

void FuelCard::setState(std::optional<double> ethanol, const QList<double>& trend,
                        std::optional<double> minimum, std::optional<double> maximum,
                        std::optional<double> fuel) {
    setTitleIfChanged(*this, ::tr(QStringLiteral("Carburant"), QStringLiteral("Fuel")));
    const std::optional<QColor> tint = ethanolTint(m_tintSteps, ethanol);
    setTint(tint);
    m_badge->setText(ethanol ? QStringLiteral("FLEX FUEL")
                             : ::tr(QStringLiteral("CAPTEUR ?"), QStringLiteral("SENSOR?")));
    m_badge->setColour(tint.value_or(theme::dimText));
    m_ring->setValue(ethanol);
    setLabel(m_trendCaption, ::tr(QStringLiteral("TENDANCE 1 MIN"), QStringLiteral("1 MIN TREND")));
    m_trend->setColour(tint.value_or(theme::dim));
    m_trend->setSamples(trend);
    setLabel(m_minMaxCaption, QStringLiteral("MIN / MAX"));
    setLabel(m_minMax, dashboard::minMaxText(minimum, maximum));
    setLabel(m_tankCaption, ::tr(QStringLiteral("RÉSERVOIR"), QStringLiteral("TANK")));
    setLabel(m_tank, dashboard::percentText(fuel));
}

EngineCard::EngineCard(const DashboardTimings& timings, QWidget* parent)
    : Card(parent), m_gauge(new SpeedRpmGauge(timings.rpm)), m_throttle(new ThrottleBar) {
    setObjectName(QStringLiteral("engineCard"));
    setBackdrop(theme::background);
    addTitleAccessory(m_throttle);
    body()->addWidget(m_gauge, 1);
    setState(std::nullopt, std::nullopt, std::nullopt);
}

void EngineCard::setState(std::optional<double> speed, std::optional<double> rpm,
                          std::optional<double> throttle) {
    setTitleIfChanged(*this, ::tr(QStringLiteral("Moteur"), QStringLiteral("Engine")));
    m_gauge->setValues(speed, rpm);
    m_throttle->setValue(throttle);
}
