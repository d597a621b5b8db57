#include "fuel_trims.h"

#include "core/texts.h"
#include "diagnostics/live_state.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

TrimLevel trimLevel(double percent) {
    if (percent > kTrimLimit)
        return TrimLevel::lean;
    if (percent < -kTrimLimit)
        return TrimLevel::rich;
    return TrimLevel::normal;
}

double trimBarFraction(double percent) {
    if (!std::isfinite(percent))
        return 0;
    return std::clamp(percent / kTrimScale, -1.0, 1.0);
}

QString trimText(double percent) {
    const double rounded = std::round(percent * 10) / 10;
    const QString digits = QLocale::c().toString(std::abs(rounded), 'f', 1);
    const QString sign = rounded > 0 ? QStringLiteral("+") : rounded < 0 ? QStringLiteral("-") : QString();
    return sign + digits + QStringLiteral(" %");
}

QList<TrimBank> trimBanks(const LiveState& live) {
    QList<TrimBank> banks;
    const std::pair<Sig, Sig> pairs[] = {{Sig::stft1, Sig::ltft1}, {Sig::stft2, Sig::ltft2}};
    for (int i = 0; i < 2; ++i) {
        const auto [shortSig, longSig] = pairs[i];
        if (!live.isSupported(shortSig) && !live.isSupported(longSig))
            continue;
        banks.append({i + 1, live.isSupported(shortSig) ? live.value(shortSig) : std::nullopt,
                      live.isSupported(longSig) ? live.value(longSig) : std::nullopt});
    }
    return banks;
}

QList<TrimRow> trimRows(const QList<TrimBank>& banks) {
    QList<TrimRow> rows;
    for (const TrimBank& bank : banks) {
        const QString prefix = tr(QStringLiteral("BANC %1 · "), QStringLiteral("BANK %1 · ")).arg(bank.bank);
        const std::pair<QString, std::optional<double>> terms[] = {
            {tr(QStringLiteral("COURT TERME"), QStringLiteral("SHORT TERM")), bank.shortTerm},
            {tr(QStringLiteral("LONG TERME"), QStringLiteral("LONG TERM")), bank.longTerm}};
        for (const auto& [term, value] : terms) {
            TrimRow row{prefix + term, QStringLiteral("—"), 0, TrimLevel::normal, false};
            if (value && std::isfinite(*value)) {
                row.value = trimText(*value);
                row.fraction = trimBarFraction(*value);
                row.level = trimLevel(*value);
                row.hasValue = true;
            }
            rows << row;
        }
    }
    return rows;
}
