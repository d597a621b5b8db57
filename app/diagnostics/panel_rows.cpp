#include "panel_rows.h"

#include "core/texts.h"
#include "diagnostics/signal_table.h"

#include <cmath>

namespace {
constexpr int kWideFreezeFrame = 520;

constexpr double kTrimLimit = 10;

bool isFuelTrim(Sig sig) {
    return sig == Sig::stft1 || sig == Sig::ltft1 || sig == Sig::stft2 || sig == Sig::ltft2;
}

bool isFuelStatus(const QString& name) {
    return name == QLatin1String(kFuelStatusNames[0]) || name == QLatin1String(kFuelStatusNames[1]);
}

FreezeFrameCell signalCell(Sig sig, double value) {
    const SignalDef& def = signalDef(sig);
    const QString unit = def.displayUnit();
    return {def.shortLabel.text(),
            formatDecimal(value, def.decimals) + (unit.isEmpty() ? QString() : u' ' + unit)};
}
} // namespace

QList<FreezeFrameCell> freezeFrameCells(const FreezeFrame& frame) {
    QList<FreezeFrameCell> cells;
    for (const auto& [name, value] : frame.values) {
        const std::optional<Sig> sig = sigFromName(name);
        if (isFuelStatus(name))
            continue;
        if (!sig) {
            cells.append({name.toUpper(), formatDecimal(value, 1)});
            continue;
        }
        if (isFuelTrim(*sig) || *sig == Sig::eth)
            continue;
        cells.append(signalCell(*sig, value));
    }
    return cells;
}

QList<FreezeFrameCell> freezeFrameFuelCells(const FreezeFrame& frame) {
    QList<FreezeFrameCell> cells;
    if (const auto eth = frame.value(sigName(Sig::eth)))
        cells.append(signalCell(Sig::eth, *eth));
    const bool twoBanks = frame.value(QLatin1String(kFuelStatusNames[1])).has_value();
    for (int bank = 0; bank < 2; ++bank) {
        const auto code = frame.value(QLatin1String(kFuelStatusNames[std::size_t(bank)]));
        if (!code)
            continue;
        const QString label = tr(QStringLiteral("ALIMENTATION"), QStringLiteral("FUEL SYSTEM")) +
                              (twoBanks ? QStringLiteral(" B%1").arg(bank + 1) : QString());
        cells.append({label, fuelStatusText(int(*code)).value_or(formatDecimal(*code, 0))});
    }
    for (Sig sig : {Sig::stft1, Sig::ltft1, Sig::stft2, Sig::ltft2}) {
        if (const auto trim = frame.value(sigName(sig))) {
            FreezeFrameCell cell = signalCell(sig, *trim);
            if (*trim > 0)
                cell.value.prepend(u'+');
            cell.outOfRange = std::abs(*trim) > kTrimLimit;
            cells.append(cell);
        }
    }
    return cells;
}

int freezeFrameColumns(int panelWidth) {
    return panelWidth > kWideFreezeFrame ? 4 : 3;
}

CalibrationLine calibrationLine(const CalibrationId& id) {
    const QString prefix = id.label.isEmpty() ? QString() : id.label + QStringLiteral(" · ");
    return {prefix + QStringLiteral("Cal ID ") + id.calId,
            QStringLiteral("CVN ") + id.cvn.value_or(QStringLiteral("—"))};
}

CalibrationLine gmBlockLine(const CalibrationId& block) {
    return {block.label, block.calId};
}
