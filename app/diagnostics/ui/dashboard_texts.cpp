#include "dashboard_texts.h"

#include "core/texts.h"
#include "ui/theme.h"

#include <cmath>

namespace dashboard {

QString ethanolMessage(std::optional<double> percent, LinkStatus status) {
    if (!percent) {
        if (status == LinkStatus::live || status == LinkStatus::demo || status == LinkStatus::replay)
            return tr(QStringLiteral("Ce véhicule n'indique pas son taux d'éthanol."),
                      QStringLiteral("This vehicle does not report its ethanol content."));
        return tr(QStringLiteral("Branchez votre véhicule."), QStringLiteral("Plug in your vehicle."));
    }
    if (*percent >= 70)
        return tr(QStringLiteral("Mélange E85 : tout est normal."),
                  QStringLiteral("E85 blend: everything is normal."));
    if (*percent >= 25)
        return tr(QStringLiteral("Mélange intermédiaire (essence + E85)."),
                  QStringLiteral("Intermediate blend (gasoline + E85)."));
    return tr(QStringLiteral("Quasiment de l'essence."), QStringLiteral("Almost pure gasoline."));
}

QString ethanolFootnote() {
    return tr(QStringLiteral("Le taux se stabilise quelques minutes après un plein."),
              QStringLiteral("The reading settles a few minutes after filling up."));
}

QString groupThousands(qint64 value) {
    QString digits = QString::number(std::abs(value));
    if (digits.size() >= 4)
        digits.insert(digits.size() - 3, QLatin1Char(' '));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

QString rpmText(std::optional<double> rpm) {
    const QString unit = tr(QStringLiteral(" tr/min"), QStringLiteral(" rpm"));
    if (!rpm)
        return QStringLiteral("—") + unit;
    return groupThousands(std::llround(*rpm)) + unit;
}

QString tileValueText(Sig sig, std::optional<double> value, bool supported) {
    if (!supported || !value)
        return QStringLiteral("—");
    const int decimals = signalDef(sig).decimals;
    const double scale = std::pow(10.0, decimals);
    // Adding 0.0 turns a rounded −0 into 0, so −0.04 reads 0.0 and not -0.0.
    const double rounded = std::round(*value * scale) / scale + 0.0;
    return QString::number(rounded, 'f', decimals);
}

QString levelBadgeText(Level level) {
    switch (level) {
    case Level::warning:
        return QStringLiteral("ATTENTION");
    case Level::alert:
        return tr(QStringLiteral("ALERTE"), QStringLiteral("ALERT"));
    case Level::none:
    case Level::normal:
        break;
    }
    return {};
}

QColor levelColour(Level level) {
    switch (level) {
    case Level::none:
        return theme::dimText;
    case Level::normal:
        return theme::text;
    case Level::warning:
        return theme::warning;
    case Level::alert:
        return theme::alert;
    }
    return theme::text;
}

QColor trendColour(Level level) {
    return level == Level::normal || level == Level::none ? theme::accent : levelColour(level);
}

QString minMaxText(std::optional<double> minimum, std::optional<double> maximum) {
    if (!minimum || !maximum)
        return QStringLiteral("—");
    return QStringLiteral("%1–%2 %").arg(std::lround(*minimum)).arg(std::lround(*maximum));
}

QString percentText(std::optional<double> value) {
    if (!value)
        return QStringLiteral("—");
    return QStringLiteral("%1 %").arg(std::lround(*value));
}

QString throttleText(std::optional<double> value) {
    return QStringLiteral("%1 %").arg(value ? std::lround(*value) : 0L);
}

} // namespace dashboard
