#pragma once

#include "core/texts.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>
#include <optional>

// The built-in live signals, in display and sorting order. Their names are the
// keys used in profiles, freeze frames and reports.
enum class Sig {
    eth,
    rpm,
    speed,
    ect,
    oil,
    iat,
    map,
    load,
    timing,
    lambda,
    stft1,
    ltft1,
    stft2,
    ltft2,
    volt,
    throttle,
    fuel
};

inline constexpr int kSignalCount = 17;

inline constexpr std::array<Sig, kSignalCount> kAllSignals{
    Sig::eth,   Sig::rpm,   Sig::speed,  Sig::ect,      Sig::oil,   Sig::iat,
    Sig::map,   Sig::load,  Sig::timing, Sig::lambda,   Sig::stft1, Sig::ltft1,
    Sig::stft2, Sig::ltft2, Sig::volt,   Sig::throttle, Sig::fuel};

// "eth", "rpm", …
QString sigName(Sig sig);
std::optional<Sig> sigFromName(const QString& name);

// One built-in signal: how to read it, show it and judge it.
struct SignalDef {
    Sig sig;
    Bilingual label;
    Bilingual shortLabel;
    QString unit;
    quint8 pid;
    double min;
    double max;
    int decimals;
    std::optional<double> warn;
    std::optional<double> alert;
    // The value from the reply's data bytes (A first); nothing when there are
    // too few bytes.
    std::function<std::optional<double>(const QByteArray&)> formula;
    // How many data bytes the PID answers: where one value ends in a reply to
    // several PIDs.
    int dataBytes;

    // The unit as displayed: "tr/min" is "rpm" in English.
    QString displayUnit() const;
};

// The definition of every built-in signal, in Sig order.
const SignalDef& signalDef(Sig sig);

// The signal read through a service-01 PID, if any.
std::optional<Sig> sigForPid(quint8 pid);
