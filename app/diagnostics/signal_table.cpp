/*
 * Holds the fixed definitions of the built-in signals and finds them by enum value, by name or by
 * PID. Each table row joins texts, limits and PID with a formula that checks the length of the
 * reply before converting it. The enum value serves as the index into both the table and the name
 * list, so a new signal must take the same position in the enum, in kAllSignals and in both lists
 * here, and kSignalCount must grow with them.
 */
#include "signal_table.h"

namespace {

// The cast to quint8 matters where char is signed: without it a byte of 0xFF would count as -1
// instead of 255.
std::optional<double> byteA(const QByteArray& d, const std::function<double(double)>& f) {
    if (d.size() < 1)
        return std::nullopt;
    return f(static_cast<quint8>(d[0]));
}

// High byte first: 1A F8 gives 256 * 26 + 248 = 6904, which the engine speed row divides by 4 to
// get 1726. Bytes after the second are ignored.
std::optional<double> wordAB(const QByteArray& d, const std::function<double(double)>& f) {
    if (d.size() < 2)
        return std::nullopt;
    return f(256.0 * static_cast<quint8>(d[0]) + static_cast<quint8>(d[1]));
}

// Maps the full byte range to 0 to 100: 51 gives 20, 255 gives 100.
double percent(double a) {
    return a * 100.0 / 255.0;
}

// The offset lets an unsigned byte carry frost: 0 is -40 and 123 is 83.
double celsius(double a) {
    return a - 40.0;
}

// 128 is the neutral point: it gives 0, while 0 gives -100 and 160 gives 25.
double fuelTrim(double a) {
    return (100.0 * a - 12800.0) / 128.0;
}

// A formula and the number of data bytes it reads.
struct Conversion {
    std::function<std::optional<double>(const QByteArray&)> formula;
    int bytes;
};

// The texts go through fromUtf8() because they hold characters outside ASCII, such as "°" and "É".
SignalDef def(Sig sig, const char* fr, const char* en, const char* shortFr, const char* shortEn,
              const char* unit, quint8 pid, double min, double max, int decimals, std::optional<double> warn,
              std::optional<double> alert, Conversion conversion) {
    return SignalDef{sig,
                     {QString::fromUtf8(fr), QString::fromUtf8(en)},
                     {QString::fromUtf8(shortFr), QString::fromUtf8(shortEn)},
                     QString::fromUtf8(unit),
                     pid,
                     min,
                     max,
                     decimals,
                     warn,
                     alert,
                     std::move(conversion.formula),
                     conversion.bytes};
}

const std::array<SignalDef, kSignalCount>& table() {
    using std::nullopt;
    // These two helpers tie each formula to the byte count it needs, so a row cannot state one
    // without the other.
    auto a = [](auto f) {
        return Conversion{[f](const QByteArray& d) { return byteA(d, f); }, 1};
    };
    auto ab = [](auto f) {
        return Conversion{[f](const QByteArray& d) { return wordAB(d, f); }, 2};
    };
    auto same = [](double v) {
        return v;
    };
    // Built on the first call and kept until the program ends, which is why references into it can
    // be handed out. min and max do not clamp anything here: the coolant formula can return -40
    // although its range starts at 40.
    static const std::array<SignalDef, kSignalCount> defs{
        def(Sig::eth, "Taux d'éthanol", "Ethanol content", "ÉTHANOL", "ETHANOL", "%", 0x52, 0, 100, 0,
            nullopt, nullopt, a(percent)),
        def(Sig::rpm, "Régime", "Engine speed", "RÉGIME", "RPM", "tr/min", 0x0C, 0, 7000, 0, 5800, 6200,
            ab([](double w) { return w / 4.0; })),
        def(Sig::speed, "Vitesse", "Vehicle speed", "VITESSE", "SPEED", "km/h", 0x0D, 0, 260, 0, nullopt,
            nullopt, a(same)),
        def(Sig::ect, "Température eau", "Coolant temperature", "EAU", "COOLANT", "°C", 0x05, 40, 130, 0, 105,
            112, a(celsius)),
        def(Sig::oil, "Température huile", "Oil temperature", "HUILE", "OIL", "°C", 0x5C, 40, 150, 0, 125,
            135, a(celsius)),
        def(Sig::iat, "Température admission", "Intake air temperature", "ADMISSION", "INTAKE", "°C", 0x0F,
            -10, 90, 0, 55, 70, a(celsius)),
        def(Sig::map, "Pression collecteur", "Manifold pressure", "MAP", "MAP", "kPa", 0x0B, 0, 110, 0,
            nullopt, nullopt, a(same)),
        def(Sig::load, "Charge calculée", "Calculated load", "CHARGE", "LOAD", "%", 0x04, 0, 100, 0, nullopt,
            nullopt, a(percent)),
        def(Sig::timing, "Avance à l'allumage", "Ignition timing", "AVANCE", "TIMING", "°", 0x0E, -10, 50, 1,
            nullopt, nullopt, a([](double v) { return v / 2.0 - 64.0; })),
        def(Sig::lambda, "Richesse commandée", "Commanded lambda", "LAMBDA", "LAMBDA", "λ", 0x44, 0.6, 1.2, 2,
            nullopt, nullopt, ab([](double w) { return w * 2.0 / 65536.0; })),
        def(Sig::stft1, "Correction court terme B1", "Short term fuel trim B1", "STFT B1", "STFT B1", "%",
            0x06, -25, 25, 1, nullopt, nullopt, a(fuelTrim)),
        def(Sig::ltft1, "Correction long terme B1", "Long term fuel trim B1", "LTFT B1", "LTFT B1", "%", 0x07,
            -25, 25, 1, nullopt, nullopt, a(fuelTrim)),
        def(Sig::stft2, "Correction court terme B2", "Short term fuel trim B2", "STFT B2", "STFT B2", "%",
            0x08, -25, 25, 1, nullopt, nullopt, a(fuelTrim)),
        def(Sig::ltft2, "Correction long terme B2", "Long term fuel trim B2", "LTFT B2", "LTFT B2", "%", 0x09,
            -25, 25, 1, nullopt, nullopt, a(fuelTrim)),
        def(Sig::volt, "Tension", "Voltage", "BATTERIE", "BATTERY", "V", 0x42, 10, 16, 1, 15.2, 15.8,
            ab([](double w) { return w / 1000.0; })),
        def(Sig::throttle, "Papillon", "Throttle", "PAPILLON", "THROTTLE", "%", 0x11, 0, 100, 0, nullopt,
            nullopt, a(percent)),
        def(Sig::fuel, "Niveau carburant", "Fuel level", "RÉSERVOIR", "FUEL", "%", 0x2F, 0, 100, 0, nullopt,
            nullopt, a(percent)),
    };
    return defs;
}

// Same order as the enum. A list that is too short would still compile and leave null pointers at
// its end.
const std::array<const char*, kSignalCount> kNames{"eth",   "rpm",   "speed",  "ect",      "oil",   "iat",
                                                   "map",   "load",  "timing", "lambda",   "stft1", "ltft1",
                                                   "stft2", "ltft2", "volt",   "throttle", "fuel"};

} // namespace

QString sigName(Sig sig) {
    return QLatin1String(kNames[static_cast<size_t>(sig)]);
}

// The match is exact, case included: "rpm" is found, "RPM" gives nothing.
std::optional<Sig> sigFromName(const QString& name) {
    for (Sig sig : kAllSignals)
        if (sigName(sig) == name)
            return sig;
    return std::nullopt;
}

const SignalDef& signalDef(Sig sig) {
    return table()[static_cast<size_t>(sig)];
}

// No two rows share a PID, so the first match is the only one. 0x52 gives the ethanol signal even
// when the poll loop reads it by identifier.
std::optional<Sig> sigForPid(quint8 pid) {
    for (const SignalDef& def : table())
        if (def.pid == pid)
            return def.sig;
    return std::nullopt;
}

// The stored unit is both the French text and the key of this test, so a change to "tr/min" in the
// table must be made here too.
QString SignalDef::displayUnit() const {
    return unit == QLatin1String("tr/min") ? ::tr(unit, QStringLiteral("rpm")) : unit;
}
