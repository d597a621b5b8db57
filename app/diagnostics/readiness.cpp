#include "readiness.h"

#include "core/texts.h"
#include "diagnostics/trouble_codes.h"
#include "link/obd_reply.h"

#include <algorithm>
#include <array>
#include <span>

namespace {

struct MonitorBit {
    Monitor monitor;
    int byte; // 1 = B, 2 = C (supported) with the state in byte + 2 (D) or bit + 4 in B
    int bit;
};

// B: supported in bits 0-2, incomplete in bits 4-6. C: supported, D: incomplete.
constexpr std::array<MonitorBit, 3> kContinuous{{
    {Monitor::misfire, 1, 0},
    {Monitor::fuelSystem, 1, 1},
    {Monitor::components, 1, 2},
}};
constexpr std::array<MonitorBit, 8> kSpark{{
    {Monitor::catalyst, 2, 0},
    {Monitor::heatedCatalyst, 2, 1},
    {Monitor::evaporativeSystem, 2, 2},
    {Monitor::secondaryAir, 2, 3},
    {Monitor::acRefrigerant, 2, 4},
    {Monitor::oxygenSensor, 2, 5},
    {Monitor::oxygenSensorHeater, 2, 6},
    {Monitor::egrVvt, 2, 7},
}};
// Bits 2 and 4 of C and D are reserved on compression engines.
constexpr std::array<MonitorBit, 6> kCompression{{
    {Monitor::nmhcCatalyst, 2, 0},
    {Monitor::noxScr, 2, 1},
    {Monitor::boostPressure, 2, 3},
    {Monitor::exhaustGasSensor, 2, 5},
    {Monitor::particulateFilter, 2, 6},
    {Monitor::egrVvt, 2, 7},
}};

MonitorState stateOf(const QByteArray& data, const MonitorBit& m) {
    const auto byte = [&data](int i) {
        return static_cast<quint8>(data[i]);
    };
    const bool supported = (byte(m.byte) >> m.bit) & 1;
    if (!supported)
        return MonitorState::notSupported;
    const bool incomplete = m.byte == 1 ? (byte(1) >> (m.bit + 4)) & 1 : (byte(3) >> m.bit) & 1;
    return incomplete ? MonitorState::incomplete : MonitorState::complete;
}

QString moduleFor(const obd::ModuleReply& message, ObdBus bus, const QString& engineId) {
    if (bus == ObdBus::nonCan)
        return tr(QStringLiteral("Moteur (PCM)"), QStringLiteral("Engine (PCM)"));
    return moduleName(message.id, engineId);
}

// The module name → the four bytes after 41 {pid}, in reply order.
QList<std::pair<QString, QByteArray>> answers(const QString& reply, quint8 pid, ObdBus bus,
                                              const QString& engineId) {
    QList<std::pair<QString, QByteArray>> found;
    if (obd::isErrorReply(reply) && !obd::clean(reply).contains(QStringLiteral("41") + obd::hexByte(pid)))
        return found;
    QList<obd::ModuleReply> messages;
    if (bus == ObdBus::nonCan)
        messages = obd::messages(reply);
    else
        messages = obd::byModule(reply, bus == ObdBus::can11 ? obd::CanIds::bits11 : obd::CanIds::bits29);
    for (const obd::ModuleReply& message : messages) {
        const QByteArray& data = message.data;
        if (data.size() < 6 || static_cast<quint8>(data[0]) != 0x41 || static_cast<quint8>(data[1]) != pid)
            continue;
        const QString module = moduleFor(message, bus, engineId);
        const bool seen =
            std::any_of(found.begin(), found.end(), [&](const auto& f) { return f.first == module; });
        if (!seen)
            found.append({module, data.mid(2, 4)});
    }
    return found;
}

// A monitor's place among the bits: B0-B2, then C0-C7, whatever the ignition.
int bitOrder(Monitor monitor) {
    for (const MonitorBit& m : kContinuous)
        if (m.monitor == monitor)
            return m.bit;
    for (const auto& list : {std::span<const MonitorBit>(kSpark), std::span<const MonitorBit>(kCompression)})
        for (const MonitorBit& m : list)
            if (m.monitor == monitor)
                return 3 + m.bit;
    return 99;
}

bool inBitOrder(Monitor a, Monitor b) {
    return bitOrder(a) < bitOrder(b);
}

} // namespace

std::optional<ReadinessStatus> decodeReadiness(const QByteArray& data, bool thisCycle) {
    if (data.size() < 4)
        return std::nullopt;
    ReadinessStatus status;
    const auto a = static_cast<quint8>(data[0]);
    if (!thisCycle) {
        status.mil = (a & 0x80) != 0;
        status.codeCount = a & 0x7F;
    }
    status.ignition = (static_cast<quint8>(data[1]) & 0x08) ? Ignition::compression : Ignition::spark;
    for (const MonitorBit& m : kContinuous)
        status.monitors.append({m.monitor, stateOf(data, m)});
    if (status.ignition == Ignition::spark) {
        for (const MonitorBit& m : kSpark)
            status.monitors.append({m.monitor, stateOf(data, m)});
    } else {
        for (const MonitorBit& m : kCompression)
            status.monitors.append({m.monitor, stateOf(data, m)});
    }
    return status;
}

bool isContinuous(Monitor monitor) {
    return monitor == Monitor::misfire || monitor == Monitor::fuelSystem || monitor == Monitor::components;
}

QString monitorName(Monitor monitor) {
    switch (monitor) {
    case Monitor::misfire:
        return tr(QStringLiteral("Ratés d'allumage"), QStringLiteral("Misfire"));
    case Monitor::fuelSystem:
        return tr(QStringLiteral("Système d'alimentation"), QStringLiteral("Fuel system"));
    case Monitor::components:
        return tr(QStringLiteral("Composants"), QStringLiteral("Components"));
    case Monitor::catalyst:
        return tr(QStringLiteral("Catalyseur"), QStringLiteral("Catalyst"));
    case Monitor::heatedCatalyst:
        return tr(QStringLiteral("Catalyseur chauffé"), QStringLiteral("Heated catalyst"));
    case Monitor::evaporativeSystem:
        return tr(QStringLiteral("Système d'évaporation"), QStringLiteral("Evaporative system"));
    case Monitor::secondaryAir:
        return tr(QStringLiteral("Air secondaire"), QStringLiteral("Secondary air"));
    case Monitor::acRefrigerant:
        return tr(QStringLiteral("Fluide de climatisation"), QStringLiteral("A/C refrigerant"));
    case Monitor::oxygenSensor:
        return tr(QStringLiteral("Sonde à oxygène"), QStringLiteral("Oxygen sensor"));
    case Monitor::oxygenSensorHeater:
        return tr(QStringLiteral("Chauffage sonde à oxygène"), QStringLiteral("Oxygen sensor heater"));
    case Monitor::egrVvt:
        return tr(QStringLiteral("EGR / distribution variable"), QStringLiteral("EGR / VVT"));
    case Monitor::nmhcCatalyst:
        return tr(QStringLiteral("Catalyseur HC non méthaniques"), QStringLiteral("NMHC catalyst"));
    case Monitor::noxScr:
        return tr(QStringLiteral("NOx / SCR"), QStringLiteral("NOx / SCR"));
    case Monitor::boostPressure:
        return tr(QStringLiteral("Pression de suralimentation"), QStringLiteral("Boost pressure"));
    case Monitor::exhaustGasSensor:
        return tr(QStringLiteral("Sonde de gaz d'échappement"), QStringLiteral("Exhaust gas sensor"));
    case Monitor::particulateFilter:
        return tr(QStringLiteral("Filtre à particules"), QStringLiteral("Particulate filter"));
    }
    return {};
}

QString monitorKey(Monitor monitor) {
    static const char* const keys[] = {"misfire",
                                       "fuel_system",
                                       "components",
                                       "catalyst",
                                       "heated_catalyst",
                                       "evaporative_system",
                                       "secondary_air",
                                       "ac_refrigerant",
                                       "oxygen_sensor",
                                       "oxygen_sensor_heater",
                                       "egr_vvt",
                                       "nmhc_catalyst",
                                       "nox_scr",
                                       "boost_pressure",
                                       "exhaust_gas_sensor",
                                       "particulate_filter"};
    return QLatin1String(keys[static_cast<int>(monitor)]);
}

QString monitorStateKey(MonitorState state) {
    switch (state) {
    case MonitorState::complete:
        return QStringLiteral("complete");
    case MonitorState::incomplete:
        return QStringLiteral("incomplete");
    case MonitorState::notSupported:
        break;
    }
    return QStringLiteral("not_supported");
}

QString monitorStateText(MonitorState state) {
    switch (state) {
    case MonitorState::complete:
        return tr(QStringLiteral("Terminé"), QStringLiteral("Complete"));
    case MonitorState::incomplete:
        return tr(QStringLiteral("Incomplet"), QStringLiteral("Incomplete"));
    case MonitorState::notSupported:
        break;
    }
    return tr(QStringLiteral("Non géré"), QStringLiteral("Not supported"));
}

int ReadinessSummary::incomplete() const {
    return int(std::count_if(monitors.begin(), monitors.end(),
                             [](const MonitorStatus& m) { return m.state == MonitorState::incomplete; }));
}

QList<Monitor> ReadinessSummary::completed() const {
    QList<Monitor> done;
    for (const MonitorStatus& m : monitors)
        if (m.state == MonitorState::complete)
            done << m.monitor;
    return done;
}

ReadinessSummary summarizeReadiness(const QList<ModuleReadiness>& modules) {
    ReadinessSummary summary;
    summary.known = !modules.isEmpty();
    // Spark monitors first, then those only a compression engine has, as the bits order them.
    QList<MonitorStatus> merged;
    for (const ModuleReadiness& module : modules) {
        summary.mil = summary.mil || module.sinceClear.mil;
        for (const MonitorStatus& m : module.sinceClear.monitors) {
            if (m.state == MonitorState::notSupported)
                continue;
            auto it = std::find_if(merged.begin(), merged.end(),
                                   [&](const MonitorStatus& k) { return k.monitor == m.monitor; });
            if (it == merged.end())
                merged.append(m);
            else if (m.state == MonitorState::incomplete)
                it->state = MonitorState::incomplete;
        }
    }
    std::stable_sort(merged.begin(), merged.end(), [](const MonitorStatus& x, const MonitorStatus& y) {
        return inBitOrder(x.monitor, y.monitor);
    });
    summary.monitors = merged;
    return summary;
}

namespace {

// Incomplete wins over complete, complete over not supported.
MonitorState merged(MonitorState a, MonitorState b) {
    if (a == MonitorState::incomplete || b == MonitorState::incomplete)
        return MonitorState::incomplete;
    if (a == MonitorState::complete || b == MonitorState::complete)
        return MonitorState::complete;
    return MonitorState::notSupported;
}

} // namespace

QList<ReadinessRow> readinessRows(const QList<ModuleReadiness>& modules) {
    QList<ReadinessRow> rows;
    auto rowOf = [&rows](Monitor monitor) -> ReadinessRow& {
        for (ReadinessRow& row : rows)
            if (row.monitor == monitor)
                return row;
        rows.append({monitor, MonitorState::notSupported, std::nullopt});
        return rows.last();
    };
    for (const ModuleReadiness& module : modules) {
        for (const MonitorStatus& m : module.sinceClear.monitors) {
            ReadinessRow& row = rowOf(m.monitor);
            row.sinceClear = merged(row.sinceClear, m.state);
        }
        if (!module.thisCycle)
            continue;
        for (const MonitorStatus& m : module.thisCycle->monitors) {
            ReadinessRow& row = rowOf(m.monitor);
            row.thisCycle = merged(row.thisCycle.value_or(MonitorState::notSupported), m.state);
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const ReadinessRow& x, const ReadinessRow& y) {
        return inBitOrder(x.monitor, y.monitor);
    });
    return rows;
}

QString readinessHeadline(const ReadinessSummary& summary) {
    if (!summary.known)
        return tr(QStringLiteral("Moniteurs antipollution inconnus"),
                  QStringLiteral("Emissions monitors unknown"));
    if (summary.ready())
        return tr(QStringLiteral("Prêt pour le contrôle technique"),
                  QStringLiteral("Ready for the inspection"));
    const int n = summary.incomplete();
    if (n == 0)
        return tr(QStringLiteral("Voyant moteur allumé : pas prêt pour le contrôle technique"),
                  QStringLiteral("Check engine light on: not ready for the inspection"));
    if (n == 1)
        return tr(QStringLiteral("1 moniteur pas encore prêt"), QStringLiteral("1 monitor not ready yet"));
    return tr(QStringLiteral("%1 moniteurs pas encore prêts"), QStringLiteral("%1 monitors not ready yet"))
        .arg(n);
}

QString readinessAdvice(const ReadinessSummary& summary) {
    if (!summary.known)
        return tr(QStringLiteral("Lisez les codes pour savoir si la voiture est prête."),
                  QStringLiteral("Read the codes to know whether the car is ready."));
    if (summary.ready())
        return tr(QStringLiteral("Tous les autotests antipollution sont terminés."),
                  QStringLiteral("Every emissions self-test is complete."));
    if (summary.incomplete() == 0)
        return tr(
            QStringLiteral("Un défaut confirmé allume le voyant : faites-le réparer avant le contrôle."),
            QStringLiteral("A confirmed fault lights the lamp: have it repaired before the inspection."));
    return tr(QStringLiteral("Normal après un effacement des codes : roulez normalement quelques jours "
                             "(ville et route) et les autotests se termineront."),
              QStringLiteral("Normal after the codes were cleared: drive normally for a few days (town "
                             "and highway) and the self-tests will complete."));
}

QString resetMonitorsLine(const ReadinessSummary& summary) {
    QStringList names;
    for (Monitor m : summary.completed())
        if (!isContinuous(m))
            names << monitorName(m);
    if (names.isEmpty())
        return {};
    return tr(QStringLiteral("• Moniteurs terminés qui seront remis à zéro : %1."),
              QStringLiteral("• Complete monitors that will be reset: %1."))
        .arg(names.join(QStringLiteral(", ")));
}

QList<ModuleReadiness> parseReadiness(const QString& sinceClearReply, const QString& thisCycleReply,
                                      ObdBus bus, const QString& engineId) {
    QList<ModuleReadiness> modules;
    const auto cycle = answers(thisCycleReply, 0x41, bus, engineId);
    for (const auto& [module, data] : answers(sinceClearReply, 0x01, bus, engineId)) {
        ModuleReadiness entry{module, *decodeReadiness(data), std::nullopt};
        for (const auto& [cycleModule, cycleData] : cycle)
            if (cycleModule == module)
                entry.thisCycle = decodeReadiness(cycleData, true);
        modules << entry;
    }
    return modules;
}

namespace {
ordered_json statusJson(const ReadinessStatus& status) {
    ordered_json monitors = ordered_json::object();
    for (const MonitorStatus& m : status.monitors)
        monitors[utf8(monitorKey(m.monitor))] = utf8(monitorStateKey(m.state));
    return monitors;
}
} // namespace

ordered_json toJson(const QList<ModuleReadiness>& modules) {
    ordered_json list = ordered_json::array();
    for (const ModuleReadiness& module : modules) {
        list.push_back({{"module", utf8(module.module)},
                        {"ignition", module.sinceClear.ignition == Ignition::spark ? "spark" : "compression"},
                        {"mil", module.sinceClear.mil},
                        {"codes", module.sinceClear.codeCount},
                        {"since_clear", statusJson(module.sinceClear)},
                        {"this_cycle", module.thisCycle ? statusJson(*module.thisCycle) : ordered_json()}});
    }
    return list;
}
