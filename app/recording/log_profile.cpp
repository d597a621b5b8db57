#include "log_profile.h"

#include "core/json_reader.h"
#include "core/texts.h"
#include "recording/formula.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Profile files are a few levels deep; anything deeper is refused before any
// recursive step (copying, writing) could exhaust the stack.
constexpr int kMaxJsonDepth = 16;
// Quoted values are cut to this length in messages.
constexpr qsizetype kQuotedLength = 40;

QString quoted(const QString& text) {
    return text.size() <= kQuotedLength ? text : text.left(kQuotedLength) + QStringLiteral("…");
}

ProfileError unreadable(const QString& french, const QString& english) {
    return ProfileError(tr(french, english));
}

// Without recursion, so a hostile nesting cannot overflow the stack.
bool deeperThan(const ordered_json& root, int limit) {
    std::vector<std::pair<const ordered_json*, int>> pending{{&root, 1}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->is_structured())
            continue;
        if (depth > limit)
            return true;
        for (const ordered_json& child : *value)
            pending.emplace_back(&child, depth + 1);
    }
    return false;
}

const ordered_json* member(const ordered_json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// An optional text: its default when missing or not a string.
QString optionalText(const ordered_json& object, const char* key, const QString& fallback) {
    const ordered_json* value = member(object, key);
    return value && value->is_string() ? qstr(*value) : fallback;
}

double optionalNumber(const ordered_json& object, const char* key, double fallback) {
    const ordered_json* value = member(object, key);
    if (!value || !value->is_number())
        return fallback;
    const double number = value->get<double>();
    return std::isfinite(number) ? number : fallback;
}

// Truncated to an integer and kept within 0..kMaxChannelDecimals, in floating
// point first so that no out-of-range conversion ever happens.
int decimalsOf(const ordered_json& object) {
    const ordered_json* value = member(object, "decimals");
    if (!value || !value->is_number())
        return 1;
    const double number = value->get<double>();
    if (std::isnan(number))
        return 1;
    return int(std::clamp(std::trunc(number), 0.0, double(kMaxChannelDecimals)));
}

bool isHexText(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
    });
}

// The element's own text for a string; the JSON text of a number, boolean or
// null. Arrays and objects are not channel ids.
QString channelIdText(const ordered_json& element, qsizetype index) {
    if (element.is_string())
        return qstr(element);
    if (element.is_structured())
        throw unreadable(QStringLiteral("« channels » n° %1 n'est pas un identifiant de voie").arg(index + 1),
                         QStringLiteral("“channels” no. %1 is not a channel id").arg(index + 1));
    return QString::fromStdString(element.dump());
}

quint16 didOf(const ordered_json& object, const QString& channel) {
    const ordered_json* value = member(object, "did");
    if (!value || !value->is_string())
        throw unreadable(
            QStringLiteral("voie « %1 » : « did » manquant ou n'est pas un texte").arg(quoted(channel)),
            QStringLiteral("channel “%1”: “did” missing or not a text").arg(quoted(channel)));
    const QString text = qstr(*value);
    // Leading zeros are harmless; a value above FFFF is refused, never cut.
    QString significant = text;
    while (significant.size() > 1 && significant.startsWith(u'0'))
        significant.remove(0, 1);
    bool ok = !text.isEmpty() && isHexText(text) && significant.size() <= 4;
    const uint did = ok ? significant.toUInt(&ok, 16) : 0;
    if (!ok || did > 0xFFFF)
        throw unreadable(
            QStringLiteral(
                "voie « %1 » : « did » doit être un identifiant hexadécimal de 0000 à FFFF, pas « %2 »")
                .arg(quoted(channel), quoted(text)),
            QStringLiteral("channel “%1”: “did” must be a hexadecimal identifier from 0000 to FFFF, not “%2”")
                .arg(quoted(channel), quoted(text)));
    return quint16(did);
}

// The header goes to the adapter as ATSH + ecu: only 3, 6 or 8 hex digits, so
// that nothing else (a line end, another command) can ever reach it.
QString ecuOf(const ordered_json& object, const QString& channel) {
    const ordered_json* value = member(object, "ecu");
    if (!value)
        return QStringLiteral("7E0");
    if (!value->is_string())
        throw unreadable(QStringLiteral("voie « %1 » : « ecu » n'est pas un texte").arg(quoted(channel)),
                         QStringLiteral("channel “%1”: “ecu” is not a text").arg(quoted(channel)));
    const QString ecu = qstr(*value).toUpper();
    const qsizetype length = ecu.size();
    if (!isHexText(ecu) || (length != 3 && length != 6 && length != 8))
        throw unreadable(
            QStringLiteral("voie « %1 » : « ecu » doit avoir 3, 6 ou 8 chiffres hexadécimaux, pas « %2 »")
                .arg(quoted(channel), quoted(qstr(*value))),
            QStringLiteral("channel “%1”: “ecu” must be 3, 6 or 8 hexadecimal digits, not “%2”")
                .arg(quoted(channel), quoted(qstr(*value))));
    return ecu;
}

Channel decodeChannel(const ordered_json& object, qsizetype index) {
    if (!object.is_object())
        throw unreadable(QStringLiteral("« custom » n° %1 n'est pas un objet").arg(index + 1),
                         QStringLiteral("“custom” no. %1 is not an object").arg(index + 1));
    const ordered_json* id = member(object, "id");
    if (!id || !id->is_string())
        throw unreadable(
            QStringLiteral("« custom » n° %1 : « id » manquant ou n'est pas un texte").arg(index + 1),
            QStringLiteral("“custom” no. %1: “id” missing or not a text").arg(index + 1));
    Channel channel;
    channel.id = qstr(*id);
    channel.label = optionalText(object, "label", channel.id);
    channel.unit = optionalText(object, "unit", QString());
    channel.ecu = ecuOf(object, channel.id);
    channel.did = didOf(object, channel.id);
    if (const ordered_json* formula = member(object, "formula")) {
        if (!formula->is_string())
            throw unreadable(
                QStringLiteral("voie « %1 » : « formula » n'est pas un texte").arg(quoted(channel.id)),
                QStringLiteral("channel “%1”: “formula” is not a text").arg(quoted(channel.id)));
        channel.formula = qstr(*formula);
    }
    channel.min = optionalNumber(object, "min", 0);
    channel.max = optionalNumber(object, "max", 100);
    channel.decimals = decimalsOf(object);
    return channel;
}

QString requiredText(const ordered_json& object, const char* key) {
    const ordered_json* value = member(object, key);
    if (!value || !value->is_string())
        throw unreadable(QStringLiteral("« %1 » manquant ou n'est pas un texte").arg(QLatin1String(key)),
                         QStringLiteral("“%1” missing or not a text").arg(QLatin1String(key)));
    return qstr(*value);
}

Channel builtInChannel(const QString& id) {
    Channel c;
    c.id = id;
    if (id == QLatin1String("trans_temp")) {
        c.label = tr(QStringLiteral("Température boîte"), QStringLiteral("Transmission temperature"));
        c.unit = QStringLiteral("°C");
        c.did = 0x1940;
        c.formula = QStringLiteral("A-40");
        c.min = 20;
        c.max = 140;
        c.decimals = 0;
    } else if (id == QLatin1String("oil_press")) {
        c.label = tr(QStringLiteral("Pression d'huile"), QStringLiteral("Oil pressure"));
        c.unit = QStringLiteral("kPa");
        c.did = 0x115C;
        c.formula = QStringLiteral("A*4.34-104.2");
        c.min = 0;
        c.max = 700;
        c.decimals = 0;
    } else {
        c.label = tr(QStringLiteral("Recul d'avance cliquetis"), QStringLiteral("Knock retard"));
        c.unit = QStringLiteral("°");
        c.did = 0x11A6;
        c.formula = QStringLiteral("A*0.0879");
        c.min = 0;
        c.max = 15;
        c.decimals = 1;
    }
    return c;
}

QStringList misfireChannels() {
    QStringList ids;
    for (int cylinder = 1; cylinder <= 8; ++cylinder)
        ids << QStringLiteral("misfire_%1").arg(cylinder);
    return ids;
}

LogProfile builtIn(const char* id, const QString& name, const QString& description,
                   const QStringList& channels, const QStringList& custom) {
    LogProfile p;
    p.id = QLatin1String(id);
    p.name = name;
    p.description = description;
    p.channels = channels;
    for (const QString& channel : custom)
        p.custom << builtInChannel(channel);
    p.builtIn = true;
    return p;
}

} // namespace

QList<LogProfile> builtInProfiles() {
    const QStringList trims{"stft1", "ltft1", "stft2", "ltft2"};
    return {
        builtIn(
            "bilan",
            tr(QStringLiteral("Bilan QEM (diag en roulant)"),
               QStringLiteral("QEM report (driving diagnosis)")),
            tr(QStringLiteral("Le bilan du mode simple : codes défaut, ratés, carburant, températures. "
                              "Rouler 10 à 15 minutes normalement, avec une ou deux accélérations franches."),
               QStringLiteral("The simple-mode report: trouble codes, misfires, fuel, temperatures. Drive "
                              "normally for 10 to 15 minutes, with one or two hard accelerations.")),
            QStringList{"rpm", "speed", "load", "map", "throttle", "timing", "knock", "eth", "lambda"} +
                trims + QStringList{"ect", "oil", "oil_press", "trans_temp", "iat", "volt"} +
                misfireChannels(),
            {"knock", "oil_press", "trans_temp"}),
        builtIn("e85", tr(QStringLiteral("E85 / Carburant"), QStringLiteral("E85 / Fuel")),
                tr(QStringLiteral(
                       "Taux d'éthanol, corrections carburant, richesse et températures. À faire après "
                       "un plein ou pour valider une conversion E85."),
                   QStringLiteral("Ethanol content, fuel trims, air/fuel ratio and temperatures. Do it after "
                                  "filling up or to validate an E85 conversion.")),
                QStringList{"eth", "rpm", "speed", "load", "map", "throttle"} + trims +
                    QStringList{"lambda", "timing", "knock", "ect", "iat"},
                {"knock"}),
        builtIn(
            "misfire", tr(QStringLiteral("Ratés d'allumage"), QStringLiteral("Misfires")),
            tr(QStringLiteral("Compteurs de ratés des 8 cylindres (mode 06) avec régime, charge et avance. "
                              "Rouler normalement puis à forte charge."),
               QStringLiteral("Misfire counters of the 8 cylinders (mode 06) with rpm, load and timing. "
                              "Drive normally, then under heavy load.")),
            QStringList{"rpm", "speed", "load", "map", "timing", "knock", "eth", "ect"} + misfireChannels(),
            {"knock"}),
        builtIn(
            "temp",
            tr(QStringLiteral("Températures / refroidissement"), QStringLiteral("Temperatures / cooling")),
            tr(QStringLiteral("Eau, huile, admission, ventilation et tension batterie. Idéal en ville, "
                              "bouchons, remorquage."),
               QStringLiteral("Coolant, oil, intake, fan and battery voltage. Ideal in town, traffic jams, "
                              "towing.")),
            {"ect", "oil", "oil_press", "trans_temp", "iat", "rpm", "speed", "load", "volt"},
            {"oil_press", "trans_temp"}),
        builtIn(
            "full", tr(QStringLiteral("Diagnostic complet"), QStringLiteral("Full diagnosis")),
            tr(QStringLiteral("Toutes les mesures disponibles + ratés. Enregistrement plus lent (beaucoup de "
                              "voies)."),
               QStringLiteral("All available parameters + misfires. Slower recording (many channels).")),
            QStringList{"eth", "rpm", "speed", "ect", "oil", "iat", "map", "load", "timing", "lambda"} +
                trims + QStringList{"volt", "throttle", "fuel", "knock", "oil_press", "trans_temp"} +
                misfireChannels(),
            {"knock", "oil_press", "trans_temp"}),
    };
}

bool isPlainProfileId(const QString& id) {
    // Anchored on the whole text: "$" alone would let a final line end through.
    static const QRegularExpression plain(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._-]{1,100}")));
    return id != QLatin1String(".") && id != QLatin1String("..") && plain.match(id).hasMatch();
}

LogProfile decodeProfile(const QByteArray& content) {
    if (content.size() > kMaxProfileFileSize)
        throw unreadable(QStringLiteral("fichier trop volumineux"), QStringLiteral("file too large"));
    const std::string_view text(content.constData(), std::size_t(content.size()));
    if (jsonNesting(text, kMaxJsonDepth) > kMaxJsonDepth)
        throw unreadable(QStringLiteral("JSON trop imbriqué"), QStringLiteral("JSON nested too deeply"));
    const std::optional<ordered_json> object =
        readJson(text, JsonLimits{std::size_t(kMaxProfileFileSize), kMaxJsonDepth});
    if (!object)
        throw unreadable(QStringLiteral("ce n'est pas du JSON valide"), QStringLiteral("not valid JSON"));
    return decodeProfile(*object);
}

LogProfile decodeProfile(const ordered_json& object) {
    if (!object.is_object())
        throw unreadable(QStringLiteral("un objet JSON est attendu"),
                         QStringLiteral("a JSON object is expected"));
    if (deeperThan(object, kMaxJsonDepth))
        throw unreadable(QStringLiteral("JSON trop imbriqué"), QStringLiteral("JSON nested too deeply"));
    LogProfile profile;
    profile.id = requiredText(object, "id");
    if (!isPlainProfileId(profile.id))
        throw unreadable(
            QStringLiteral("identifiant « %1 » refusé : 1 à 100 lettres, chiffres, points, tirets "
                           "ou soulignés")
                .arg(quoted(profile.id)),
            QStringLiteral("id “%1” refused: 1 to 100 letters, digits, dots, hyphens or underscores")
                .arg(quoted(profile.id)));
    profile.name = requiredText(object, "name");
    profile.description = optionalText(object, "description", QString());
    profile.author = optionalText(object, "author", QString::fromUtf8(kDefaultProfileAuthor));
    const QString vin = optionalText(object, "vin", QString()).trimmed().toUpper();
    if (!vin.isEmpty())
        profile.vin = vin;
    if (const ordered_json* channels = member(object, "channels"); channels && channels->is_array())
        for (std::size_t i = 0; i < channels->size(); ++i)
            profile.channels << channelIdText((*channels)[i], qsizetype(i));
    if (const ordered_json* custom = member(object, "custom"); custom && custom->is_array())
        for (std::size_t i = 0; i < custom->size(); ++i)
            profile.custom << decodeChannel((*custom)[i], qsizetype(i));
    return profile;
}

ordered_json profileJson(const LogProfile& profile) {
    ordered_json custom = ordered_json::array();
    for (const Channel& c : profile.custom)
        custom.push_back({{"id", utf8(c.id)},
                          {"label", utf8(c.label)},
                          {"unit", utf8(c.unit)},
                          {"ecu", utf8(c.ecu)},
                          {"did", utf8(QStringLiteral("%1").arg(c.did, 4, 16, QLatin1Char('0')).toUpper())},
                          {"formula", utf8(c.formula)},
                          {"min", c.min},
                          {"max", c.max},
                          {"decimals", c.decimals}});
    ordered_json channels = ordered_json::array();
    for (const QString& id : profile.channels)
        channels.push_back(utf8(id));
    return {{"format", 1},
            {"id", utf8(profile.id)},
            {"name", utf8(profile.name)},
            {"description", utf8(profile.description)},
            {"author", utf8(profile.author)},
            {"vin", profile.vin ? ordered_json(utf8(*profile.vin)) : ordered_json(nullptr)},
            {"channels", std::move(channels)},
            {"custom", std::move(custom)}};
}

std::optional<QString> vehicleMismatch(const LogProfile& profile, const std::optional<QString>& vehicleVin) {
    if (!profile.vin || !vehicleVin || vehicleVin->trimmed().isEmpty() ||
        vehicleVin->trimmed().toUpper() == *profile.vin)
        return std::nullopt;
    // A VIN shorter than four characters is shown whole.
    return tr(QStringLiteral("Ce profil est prévu pour un autre véhicule (VIN …%1)."),
              QStringLiteral("This profile is meant for another vehicle (VIN …%1)."))
        .arg(profile.vin->right(4));
}

void checkFormulas(const LogProfile& profile) {
    const QByteArray zeros(8, '\0');
    for (const Channel& channel : profile.custom)
        evaluate(channel.formula, zeros);
}
