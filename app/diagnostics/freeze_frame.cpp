#include "freeze_frame.h"

#include "core/texts.h"
#include "diagnostics/trouble_codes.h"
#include "link/obd_reply.h"
#include "link/obd_session.h"

#include <cmath>

namespace {

QCoro::Task<std::optional<FreezeFrame>> readFreezeFrameNow(ObdSession& session, FreezeFrameTimings timings) {
    const auto code = freezeFrameCode(co_await session.send(QStringLiteral("020200"), timings.code));
    if (!code)
        co_return std::nullopt;
    FreezeFrame frame{*code, {}};
    QList<Sig> asked(kFreezeFrameSignals.begin(), kFreezeFrameSignals.end());
    asked.append(QList<Sig>(kFreezeFrameFuelSignals.begin(), kFreezeFrameFuelSignals.end()));
    for (const Sig sig : asked) {
        const QString pid = obd::hexByte(signalDef(sig).pid);
        const QString reply =
            co_await session.send(QStringLiteral("02") + pid + QStringLiteral("00"), timings.pid);
        if (const auto value = freezeFrameValue(sig, reply))
            frame.values.append({sigName(sig), *value});
    }
    frame.values << freezeFrameFuelStatus(co_await session.send(QStringLiteral("020300"), timings.pid));
    co_return frame;
}

} // namespace

std::optional<double> FreezeFrame::value(const QString& name) const {
    for (const auto& [key, number] : values)
        if (key == name)
            return number;
    return std::nullopt;
}

ordered_json toJson(const FreezeFrame& frame) {
    ordered_json values = ordered_json::object();
    for (const auto& [name, number] : frame.values)
        values[utf8(name)] = number;
    return {{"dtc", utf8(frame.code)}, {"values", std::move(values)}};
}

std::optional<QString> freezeFrameCode(const QString& reply) {
    const auto data = obd::payload(reply, QStringLiteral("4202"));
    if (!data || data->size() < 3)
        return std::nullopt;
    // The first byte is the frame number.
    return decodeCode(static_cast<quint8>(data->at(1)), static_cast<quint8>(data->at(2)));
}

std::optional<double> freezeFrameValue(Sig sig, const QString& reply) {
    const SignalDef& def = signalDef(sig);
    const auto data = obd::payload(reply, QStringLiteral("42") + obd::hexByte(def.pid));
    if (!data || data->size() < 2)
        return std::nullopt;
    const auto value = def.formula(data->mid(1));
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<QString> fuelStatusText(int code) {
    switch (code) {
    case 1:
        return tr(QStringLiteral("Boucle ouverte (moteur froid)"), QStringLiteral("Open loop (engine cold)"));
    case 2:
        return tr(QStringLiteral("Boucle fermée"), QStringLiteral("Closed loop"));
    case 4:
        return tr(QStringLiteral("Boucle ouverte (charge ou décélération)"),
                  QStringLiteral("Open loop (load or deceleration)"));
    case 8:
        return tr(QStringLiteral("Boucle ouverte (défaut du système)"),
                  QStringLiteral("Open loop (system fault)"));
    case 16:
        return tr(QStringLiteral("Boucle fermée, sonde en défaut"),
                  QStringLiteral("Closed loop, sensor fault"));
    default:
        break;
    }
    return std::nullopt;
}

QList<std::pair<QString, double>> freezeFrameFuelStatus(const QString& reply) {
    QList<std::pair<QString, double>> values;
    const auto data = obd::payload(reply, QStringLiteral("4203"));
    // Frame number, then one byte per bank.
    if (!data)
        return values;
    for (qsizetype bank = 0; bank < 2 && bank + 1 < data->size(); ++bank) {
        const int code = static_cast<quint8>(data->at(bank + 1));
        if (code != 0)
            values.append({QLatin1String(kFuelStatusNames[std::size_t(bank)]), double(code)});
    }
    return values;
}

QCoro::Task<std::optional<FreezeFrame>> readFreezeFrame(ObdSession& session, FreezeFrameTimings timings) {
    return session.exclusive([&session, timings] { return readFreezeFrameNow(session, timings); });
}
