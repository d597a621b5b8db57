#include "settings.h"

#include "json.h"
#include "json_reader.h"

#include <QRegularExpression>
#include <QStringList>
#include <set>
#include <stdexcept>

namespace {

// Text keys hold a JSON string; anything else stops the reading.
void readText(const ordered_json& object, const char* key, QString& field) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return;
    if (!it->is_string())
        throw std::runtime_error(std::string("wrong type for ") + key);
    field = qstr(*it);
}

// A flag read with a rule "X unless the stored value is exactly !X": anything but
// a JSON boolean equal to `exact` gives the default.
bool exactly(const ordered_json& object, const char* key, bool exact) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>() == exact;
}

// The language keeps the text form of whatever was stored (1 becomes "1").
void readLanguage(const ordered_json& object, QString& field) {
    const auto it = object.find("language");
    if (it == object.end() || it->is_null())
        return;
    field = it->is_string() ? qstr(*it) : QString::fromStdString(it->dump());
}

// The installation id of a file that cannot be read through: a UUID string
// under "installId", wherever it stands.
QString readableInstallId(const QByteArray& fileContent) {
    static const QRegularExpression member(
        QStringLiteral("\"installId\"\\s*:\\s*\"([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-"
                       "[0-9a-fA-F]{12})\""));
    const QRegularExpressionMatch match = member.match(QString::fromUtf8(fileContent));
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

DecodedSettings decodeSettings(const QByteArray& fileContent) {
    DecodedSettings decoded;
    Settings& settings = decoded.settings;
    try {
        const std::optional<ordered_json> read = readJson(fileContent);
        if (!read)
            throw std::runtime_error("not JSON, or nested or sized past the limits");
        const ordered_json& object = *read;
        if (!object.is_object())
            throw std::runtime_error("not a JSON object");
        readText(object, "clientName", settings.clientName);
        readText(object, "clientPhone", settings.clientPhone);
        readText(object, "clientEmail", settings.clientEmail);
        readText(object, "profileId", settings.profileId);
        settings.simpleMode = !exactly(object, "simpleMode", false);
        readText(object, "vehicleName", settings.vehicleName);
        readText(object, "lastPort", settings.lastPort);
        readText(object, "installId", settings.installId);
        readText(object, "consentAt", settings.consentAt);
        settings.consentAsked = exactly(object, "consentAsked", true);
        readLanguage(object, settings.language);
        settings.multiPid = !exactly(object, "multiPid", false);
        readText(object, "shopKeyPath", settings.shopKeyPath);
    } catch (const std::exception& e) {
        decoded.failure = QString::fromUtf8(e.what());
        // The installation's identity outlives the damage around it.
        if (settings.installId.isEmpty())
            settings.installId = readableInstallId(fileContent);
    }
    return decoded;
}

Settings parseSettings(const QByteArray& fileContent) {
    return decodeSettings(fileContent).settings;
}

QByteArray serialiseSettings(const Settings& s, const QByteArray& previous) {
    ordered_json object = {
        {"clientName", utf8(s.clientName)},   {"clientPhone", utf8(s.clientPhone)},
        {"clientEmail", utf8(s.clientEmail)}, {"profileId", utf8(s.profileId)},
        {"simpleMode", s.simpleMode},         {"vehicleName", utf8(s.vehicleName)},
        {"lastPort", utf8(s.lastPort)},       {"installId", utf8(s.installId)},
        {"consentAt", utf8(s.consentAt)},     {"consentAsked", s.consentAsked},
        {"language", utf8(s.language)},       {"multiPid", s.multiPid},
        {"shopKeyPath", utf8(s.shopKeyPath)},
    };
    if (const std::optional<ordered_json> before = readJson(previous); before && before->is_object()) {
        std::set<std::string> known;
        for (const auto& [key, value] : object.items())
            known.insert(key);
        // Appended to the members as they are: the file's names differ already, and an
        // insertion by name would search the whole object each time.
        auto& members = static_cast<std::vector<ordered_json::object_t::value_type>&>(
            object.get_ref<ordered_json::object_t&>());
        for (const auto& [key, value] : before->items())
            if (!known.count(key))
                members.emplace_back(key, value);
    }
    return jsonBytes(object);
}

namespace {

// Every field of the record, in key order.
template <typename Visit> void forEachField(Visit&& visit) {
    visit(&Settings::clientName);
    visit(&Settings::clientPhone);
    visit(&Settings::clientEmail);
    visit(&Settings::profileId);
    visit(&Settings::simpleMode);
    visit(&Settings::vehicleName);
    visit(&Settings::lastPort);
    visit(&Settings::installId);
    visit(&Settings::consentAt);
    visit(&Settings::consentAsked);
    visit(&Settings::language);
    visit(&Settings::multiPid);
    visit(&Settings::shopKeyPath);
}

} // namespace

Settings mergeSettingsChanges(const Settings& base, const Settings& loaded, const Settings& mine) {
    Settings merged = base;
    forEachField([&](auto field) {
        if (mine.*field != loaded.*field)
            merged.*field = mine.*field;
    });
    // Two programs starting at once on a fresh install each draw an identifier;
    // the first one stored is the installation's.
    if (!base.installId.isEmpty())
        merged.installId = base.installId;
    return merged;
}

QString newInstallId(const RandomBytes& random) {
    QByteArray bytes = random(16);
    bytes[6] = static_cast<char>((static_cast<quint8>(bytes[6]) & 0x0F) | 0x40);
    bytes[8] = static_cast<char>((static_cast<quint8>(bytes[8]) & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    return QStringList{hex.mid(0, 8), hex.mid(8, 4), hex.mid(12, 4), hex.mid(16, 4), hex.mid(20, 12)}.join(
        u'-');
}
