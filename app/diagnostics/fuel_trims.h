#pragma once

#include <QList>
#include <QString>
#include <optional>

class LiveState;

// The short- and long-term fuel trims of each bank, as a tuner reads them
// after an E85 conversion: a positive trim adds fuel (the engine runs lean
// without it), a negative one takes fuel away (rich).

enum class TrimLevel { normal, lean, rich };

// Beyond ±10 % the mixture needs a look.
inline constexpr double kTrimLimit = 10;
// The bar spans ±25 %: what a closed loop commonly corrects.
inline constexpr double kTrimScale = 25;

TrimLevel trimLevel(double percent);

// Where the bar ends, from −1 (25 % rich) to +1 (25 % lean), clamped.
double trimBarFraction(double percent);

// "+3.1 %", "-12.5 %" (the sign always shown, a point in both languages).
QString trimText(double percent);

struct TrimBank {
    int bank = 1;
    std::optional<double> shortTerm;
    std::optional<double> longTerm;
    bool operator==(const TrimBank&) const = default;
};

// The banks whose trims the car reports (either of the two supported), bank 1 first.
QList<TrimBank> trimBanks(const LiveState& live);

// One bar of the trim tile: "BANC 1 · COURT TERME", "+3.1 %", where the bar
// ends and how it is coloured; a trim without a value yet shows "—".
struct TrimRow {
    QString label;
    QString value;
    double fraction = 0;
    TrimLevel level = TrimLevel::normal;
    bool hasValue = false;
    bool operator==(const TrimRow&) const = default;
};
// Short term then long term, bank by bank, in the current language.
QList<TrimRow> trimRows(const QList<TrimBank>& banks);
