#pragma once

#include "core/json.h"
#include "diagnostics/signal_table.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <array>
#include <chrono>
#include <optional>
#include <utility>

class ObdSession;

// The engine conditions the engine module stored with the code that turned
// the lamp on (service 02, frame 0).
struct FreezeFrame {
    QString code;                             // "P0174"
    QList<std::pair<QString, double>> values; // signal name ("rpm") → value, in reading order

    std::optional<double> value(const QString& name) const;
    bool operator==(const FreezeFrame&) const = default;
};

// {"dtc", "values": {name: number}}
ordered_json toJson(const FreezeFrame& frame);

// The signals asked for, in this order.
inline constexpr std::array<Sig, 12> kFreezeFrameSignals{Sig::rpm,   Sig::speed, Sig::load,   Sig::ect,
                                                         Sig::iat,   Sig::map,   Sig::stft1,  Sig::ltft1,
                                                         Sig::stft2, Sig::ltft2, Sig::timing, Sig::throttle};

// Read too when the car stored them: the ethanol content (PID 52) and the
// fuel system status of each bank (PID 03), kept as its J1979 code under
// kFuelStatusNames (bank 2 only when the car has one).
inline constexpr std::array<Sig, 1> kFreezeFrameFuelSignals{Sig::eth};
inline constexpr std::array<const char*, 2> kFuelStatusNames{"fuel_status1", "fuel_status2"};

// "Boucle fermée" / "Closed loop" for the fuel system status code 2, and so
// on for 1, 4, 8 and 16; nothing for another value.
std::optional<QString> fuelStatusText(int code);

// The fuel system status of banks 1 and 2 in the reply to 020300; a bank
// coded 0 has no fuel system.
QList<std::pair<QString, double>> freezeFrameFuelStatus(const QString& reply);

struct FreezeFrameTimings {
    std::chrono::milliseconds code{2000};
    std::chrono::milliseconds pid{1500};
};

// The code of the reply to 020200; nothing when the reply is short or the
// code is 00 00 (no frame stored).
std::optional<QString> freezeFrameCode(const QString& reply);

// The value of `sig` in the reply to "02" + its PID + "00"; nothing when the
// reply has no byte after the frame number or the formula gives nothing.
std::optional<double> freezeFrameValue(Sig sig, const QString& reply);

// The stored frame, or nothing when the engine module has none. One operation
// on the session's queue; link failures are passed on.
QCoro::Task<std::optional<FreezeFrame>> readFreezeFrame(ObdSession& session, FreezeFrameTimings timings = {});
