#include "poll_stats.h"

#include "core/texts.h"

#include <QStringList>

std::optional<double> PollStats::updatesPerSecond() const {
    const double seconds = std::chrono::duration<double>(running).count();
    if (seconds <= 0)
        return std::nullopt;
    return double(updates) / seconds;
}

std::optional<double> PollStats::meanRoundTripMs() const {
    if (requests == 0)
        return std::nullopt;
    return std::chrono::duration<double, std::milli>(requestTime).count() / double(requests);
}

QString pollStatsText(const PollStats& stats) {
    QStringList parts;
    if (const std::optional<double> rate = stats.updatesPerSecond())
        parts << tr(QStringLiteral("%1 mises à jour/s"), QStringLiteral("%1 updates/s"))
                     .arg(formatDecimal(*rate, 1));
    if (const std::optional<double> trip = stats.meanRoundTripMs())
        parts << tr(QStringLiteral("aller-retour %1 ms"), QStringLiteral("round trip %1 ms"))
                     .arg(formatDecimal(*trip, 1));
    parts << (stats.grouped
                  ? tr(QStringLiteral("requêtes groupées"), QStringLiteral("grouped requests"))
                  : tr(QStringLiteral("une requête par signal"), QStringLiteral("one request a signal")));
    return parts.join(QStringLiteral(" · "));
}
