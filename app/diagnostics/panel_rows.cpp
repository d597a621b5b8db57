#include "panel_rows.h"

#include "core/texts.h"
#include "diagnostics/signal_table.h"

namespace {
constexpr int kWideFreezeFrame = 520;

bool isFuelTrim(Sig sig) {
    return sig == Sig::stft1 || sig == Sig::ltft1 || sig == Sig::stft2 || sig == Sig::ltft2;
}
} // namespace

QList<FreezeFrameCell> freezeFrameCells(const FreezeFrame& frame) {
    QList<FreezeFrameCell> cells;
    for (const auto& [name, value] : frame.values) {
        const std::optional<Sig> sig = sigFromName(name);
        if (!sig) {
            cells.append({name.toUpper(), formatDecimal(value, 1)});
            continue;
        }
        if (isFuelTrim(*sig))
            continue;
        const SignalDef& def = signalDef(*sig);
        const QString unit = def.displayUnit();
        cells.append({def.shortLabel.text(),
                      formatDecimal(value, def.decimals) + (unit.isEmpty() ? QString() : u' ' + unit)});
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
