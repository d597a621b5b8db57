#pragma once

#include "core/json.h"
#include "diagnostics/readiness.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <chrono>
#include <optional>

class ObdSession;

// One trouble code and the module that reported it.
struct TroubleCode {
    QString code;   // "P0174"
    QString module; // named in the language current when the codes were read

    // Chosen again at each call, so it follows the current language.
    QString description() const;
    bool operator==(const TroubleCode&) const = default;
};

// One reading of the codes of every module that answered.
struct TroubleCodeScan {
    QDateTime at; // local time the reading finished
    bool mil = false;
    QList<TroubleCode> stored;    // service 03
    QList<TroubleCode> pending;   // service 07
    QList<TroubleCode> permanent; // service 0A; always empty off CAN
    // Each answering module's monitors (service 01 PIDs 01 and 41); not part
    // of the JSON form, which logs and reports keep as it is.
    QList<ModuleReadiness> readiness;
    bool operator==(const TroubleCodeScan&) const = default;
};

// {"code", "module", "description"}
ordered_json toJson(const TroubleCode& code);
// {"at", "mil", "stored", "pending", "permanent"}, "at" local without zone.
ordered_json toJson(const TroubleCodeScan& scan);
// The code texts alone, as events and reports list them.
ordered_json codeTexts(const QList<TroubleCode>& codes);

// The three kinds of vehicle requests are written for.
enum class ObdBus { can11, can29, nonCan };
ObdBus busOf(const ObdSession& session);

// "P0171" from 01 71, "U0100" from C1 00; nothing for 00 00.
std::optional<QString> decodeCode(quint8 a, quint8 b);

// The name of the module answering with this CAN identifier ("7E8",
// "18DAF110"), in the current language. `engineId`, when known, is where the
// engine answers on this car (some 29-bit cars put it at 18DAF111).
QString moduleName(const QString& canId, const QString& engineId = {});
// A module name as a reading stored it (in the language of that moment), in
// the current language: readings outlive a language switch. Names the program
// does not know stay as they are.
QString moduleNameNow(const QString& stored);

// The module whose supported-PID answer (41 00, headers on) names engine
// speed (PID 0C): the engine. Empty when none does.
QString engineModuleId(const QString& reply, ObdBus bus);

// The codes in the reply to one service, whose positive response byte is
// `positive` (43, 47 or 4A), once per module in reply order. CAN replies are
// read with headers on, each module's message cut to its announced length.
QList<TroubleCode> parseCodes(const QString& reply, quint8 positive, ObdBus bus,
                              const QString& engineId = {});

// True when a module confirmed the clear: a message of the reply to 04 begins
// with 44.
bool isClearConfirmed(const QString& reply);

struct TroubleCodeTimings {
    std::chrono::milliseconds codes{4000}; // each of 03, 07, 0A
    std::chrono::milliseconds clear{5000};
    std::chrono::milliseconds readiness{1500}; // each of 0101 and 0141
};

// MIL, stored, pending and (on CAN) permanent codes and the readiness
// monitors of every module, read on
// CAN with headers on. One operation on the session's queue; the default
// header and headers off are restored before it ends, also when it fails.
QCoro::Task<TroubleCodeScan> readCodes(ObdSession& session, TroubleCodeTimings timings = {});

// Service 04 to every module; true when a module confirmed. The default header
// is restored before it ends, also when it fails.
QCoro::Task<bool> clearCodes(ObdSession& session, TroubleCodeTimings timings = {});

// North American Chrysler-group vehicles from model year 2018 on, whose
// security gateway refuses clearing by unauthorised tools. Empty: no VIN.
bool isGatewayProtected(const QString& vin);

// What the diagnostic screen says when a clear was refused: the gateway
// explanation for a protected VIN, otherwise the engine-off hint.
QString clearRefusedMessage(const QString& vin);
// "Lecture impossible : …" / "Effacement impossible : …" around a failure text.
QString readFailedMessage(const QString& failure);
QString clearFailedMessage(const QString& failure);
