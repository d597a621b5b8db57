#pragma once

#include "core/json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// Readiness monitors: the self-tests an engine module runs on the emissions
// systems. Service 01 PID 01 tells their state since the codes were last
// cleared (with the lamp and the code count), PID 41 their state in the
// current driving cycle. Both carry four bytes A B C D; B bit 3 says how the
// engine ignites, which decides what the bits of C and D name.

enum class Ignition { spark, compression };

// Continuous monitors (byte B), then the non-continuous ones of a spark
// engine, then those of a compression engine (bytes C and D).
enum class Monitor {
    misfire,
    fuelSystem,
    components,
    catalyst,
    heatedCatalyst,
    evaporativeSystem,
    secondaryAir,
    acRefrigerant,
    oxygenSensor,
    oxygenSensorHeater,
    egrVvt,
    nmhcCatalyst,
    noxScr,
    boostPressure,
    exhaustGasSensor,
    particulateFilter,
};

enum class MonitorState { complete, incomplete, notSupported };

struct MonitorStatus {
    Monitor monitor;
    MonitorState state;
    bool operator==(const MonitorStatus&) const = default;
};

// One decoded PID 01 or PID 41 answer.
struct ReadinessStatus {
    bool mil = false;  // PID 01 only: A bit 7
    int codeCount = 0; // PID 01 only: A bits 0-6
    Ignition ignition = Ignition::spark;
    // Every monitor the ignition type defines, in the order of the bits:
    // B0-B2, then C0-C7 without the reserved bits.
    QList<MonitorStatus> monitors;
    bool operator==(const ReadinessStatus&) const = default;
};

// What one module said: since the clear (PID 01) and, when it answered PID
// 41, this driving cycle.
struct ModuleReadiness {
    QString module; // named as its codes are, in the language of the reading
    ReadinessStatus sinceClear;
    std::optional<ReadinessStatus> thisCycle;
    bool operator==(const ModuleReadiness&) const = default;
};

// Decodes the four data bytes after 41 01 (or 41 41); nothing when fewer than
// four. In a PID 41 answer byte A is reserved and never read.
std::optional<ReadinessStatus> decodeReadiness(const QByteArray& data, bool thisCycle = false);

// True for misfire, fuel system and components: checked all the time.
bool isContinuous(Monitor monitor);
// "Catalyseur" / "Catalyst", in the current language.
QString monitorName(Monitor monitor);
// "misfire", "catalyst": the key in JSON.
QString monitorKey(Monitor monitor);
// "complete", "incomplete", "not_supported".
QString monitorStateKey(MonitorState state);
// "Terminé" / "Complete", "En cours" / "Incomplete", "Non géré" / "Not supported".
QString monitorStateText(MonitorState state);

// The same monitor as reported by several modules counts once: complete only
// when every module that supports it has completed it.
struct ReadinessSummary {
    bool known = false; // at least one module answered PID 01
    bool mil = false;
    QList<MonitorStatus> monitors; // supported monitors, in bit order, merged over the modules
    int incomplete() const;
    QList<Monitor> completed() const;
    // No supported monitor left to complete and the lamp off.
    bool ready() const { return known && !mil && incomplete() == 0; }
};
ReadinessSummary summarizeReadiness(const QList<ModuleReadiness>& modules);

// One line of the readiness panel: a monitor of the car's ignition type, as
// every module reports it since the clear and, when a module answered PID
// 41, in this driving cycle.
struct ReadinessRow {
    Monitor monitor;
    MonitorState sinceClear;
    std::optional<MonitorState> thisCycle;
    bool operator==(const ReadinessRow&) const = default;
};
// Every monitor any module lists, in bit order, merged as the summary does.
QList<ReadinessRow> readinessRows(const QList<ModuleReadiness>& modules);

// The plain answer to "is the car ready for the roadworthiness test?".
QString readinessHeadline(const ReadinessSummary& summary);
// What it means and what to do.
QString readinessAdvice(const ReadinessSummary& summary);

// A line for the clear confirmation naming the monitors complete now that a
// clear resets; empty when none is complete.
QString resetMonitorsLine(const ReadinessSummary& summary);

enum class ObdBus;

// Every module's answer to 0101 and to 0141, read as the codes are (CAN with
// headers on, one message per module); a module without a PID 01 answer is
// left out, one without a PID 41 answer keeps no driving-cycle status.
QList<ModuleReadiness> parseReadiness(const QString& sinceClearReply, const QString& thisCycleReply,
                                      ObdBus bus, const QString& engineId = {});

// [{"module", "ignition", "mil", "codes", "since_clear": {key: state}, "this_cycle": {…} or null}]
ordered_json toJson(const QList<ModuleReadiness>& modules);
