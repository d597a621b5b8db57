#pragma once

#include "core/app_error.h"
#include "core/json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// A profile file could not be read or imported. The message is in the user's
// language and says what is wrong.
class ProfileError : public AppError {
public:
    using AppError::AppError;
};

inline constexpr auto kDefaultProfileAuthor = "QEM Zezidevevav";

// A custom channel: a manufacturer identifier read with service 22 and turned
// into a value by its formula.
struct Channel {
    QString id;
    QString label;
    QString unit;
    // The request header of the module to ask: 3, 6 or 8 upper-case hex digits.
    QString ecu = QStringLiteral("7E0");
    quint16 did = 0;
    QString formula = QStringLiteral("A");
    double min = 0;
    double max = 100;
    int decimals = 1;

    bool operator==(const Channel&) const = default;
};

// What a recording captures: built-in signal names, "misfire_{n}" counters and
// the ids of its own custom channels.
struct LogProfile {
    QString id;
    QString name;
    QString description;
    QStringList channels;
    QList<Channel> custom;
    // Upper case; the profile is meant for that vehicle only.
    std::optional<QString> vin;
    bool builtIn = false;
    QString author = QString::fromUtf8(kDefaultProfileAuthor);

    bool operator==(const LogProfile&) const = default;
};

inline constexpr auto kProfileExtension = ".qemprofile";
// Profile files are at most this big; anything larger is not a profile.
inline constexpr qsizetype kMaxProfileFileSize = 1 << 20;
// Decimals shown for a channel are kept within this range.
inline constexpr int kMaxChannelDecimals = 10;

// The five profiles defined in the program, in list order, with their texts in
// the current language.
QList<LogProfile> builtInProfiles();

// An id becomes a file name: 1 to 100 of A-Z a-z 0-9 . _ -, and not "." or "..".
bool isPlainProfileId(const QString& id);

// Reads a profile file's content (or a profile object). Optional members of
// the wrong type take their defaults; a missing or mistyped id, name or did,
// a mistyped ecu or formula, an id that is not a plain name, an ecu that is not
// 3, 6 or 8 hexadecimal digits or a did above FFFF make it unreadable. Formulas
// are not evaluated here. Throws ProfileError.
LogProfile decodeProfile(const QByteArray& content);
LogProfile decodeProfile(const ordered_json& object);

// The profile file's object: "did" as four upper-case hex digits.
ordered_json profileJson(const LogProfile& profile);

// Why a recording of `profile` must not start on the connected vehicle: the
// profile is meant for another VIN ("… (VIN …{last four})."). Nothing when
// either VIN is unknown or they match.
std::optional<QString> vehicleMismatch(const LogProfile& profile, const std::optional<QString>& vehicleVin);

// Evaluates every custom channel's formula on eight zero bytes, so a formula
// that does not parse is found before the profile is kept. Throws FormulaError.
void checkFormulas(const LogProfile& profile);
