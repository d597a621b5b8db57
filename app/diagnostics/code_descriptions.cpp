#include "code_descriptions.h"

#include "core/background_pool.h"
#include "core/json.h"
#include "core/texts.h"

#include <QFile>
#include <QFuture>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

Q_LOGGING_CATEGORY(lcCodeDescriptions, "qem.diag.codes")

namespace {

CodeDescriptions g_descriptions;
// The databases being read on a worker; taken over at the first look-up.
QFuture<CodeDescriptions> g_loading;

QString family(QChar letter) {
    switch (letter.unicode()) {
    case u'P':
        return tr(QStringLiteral("Groupe motopropulseur"), QStringLiteral("Powertrain"));
    case u'C':
        return tr(QStringLiteral("Châssis"), QStringLiteral("Chassis"));
    case u'B':
        return tr(QStringLiteral("Carrosserie"), QStringLiteral("Body"));
    default:
        return tr(QStringLiteral("Réseau de communication"), QStringLiteral("Network communication"));
    }
}

QString kind(QChar digit) {
    return digit == u'1' || digit == u'3'
               ? tr(QStringLiteral("code constructeur"), QStringLiteral("manufacturer code"))
               : tr(QStringLiteral("code générique"), QStringLiteral("generic code"));
}

QString powertrainArea(QChar digit) {
    switch (digit.unicode()) {
    case u'0':
    case u'1':
    case u'2':
        return tr(QStringLiteral("dosage air / carburant"), QStringLiteral("fuel and air metering"));
    case u'3':
        return tr(QStringLiteral("allumage / ratés"), QStringLiteral("ignition / misfire"));
    case u'4':
        return tr(QStringLiteral("antipollution"), QStringLiteral("emission controls"));
    case u'5':
        return tr(QStringLiteral("vitesse / ralenti / entrées"), QStringLiteral("speed / idle / inputs"));
    case u'6':
        return tr(QStringLiteral("calculateur / sorties"), QStringLiteral("computer / outputs"));
    case u'7':
    case u'8':
    case u'9':
        return tr(QStringLiteral("boîte de vitesses"), QStringLiteral("transmission"));
    default:
        return tr(QStringLiteral("autre"), QStringLiteral("other"));
    }
}

} // namespace

CodeDatabase readCodeDatabase(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCodeDescriptions) << "code database unreadable:" << path << file.errorString();
        return {};
    }
    const QByteArray text = file.readAll();
    // Thousands of codes: an ordered object finds each new key by a linear
    // search, so the file is read into a sorted one first. Only a value that
    // is not text needs the keys of its own objects in their written order.
    const nlohmann::json sorted = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!sorted.is_object()) {
        qCWarning(lcCodeDescriptions) << "code database is not a JSON object:" << path;
        return {};
    }
    CodeDatabase database;
    database.reserve(static_cast<qsizetype>(sorted.size()));
    const bool allText = std::all_of(sorted.cbegin(), sorted.cend(),
                                     [](const nlohmann::json& value) { return value.is_string(); });
    if (allText) {
        for (const auto& [code, value] : sorted.items())
            database.insert(QString::fromStdString(code),
                            QString::fromStdString(value.get_ref<const std::string&>()));
        return database;
    }
    const ordered_json root = ordered_json::parse(text.begin(), text.end(), nullptr, false);
    for (const auto& [code, value] : root.items()) {
        const QString description =
            value.is_string() ? qstr(value)
                              : QString::fromStdString(
                                    value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        database.insert(QString::fromStdString(code), description);
    }
    return database;
}

CodeDescriptions CodeDescriptions::fromFolder(const QString& folder) {
    return {readCodeDatabase(folder + QStringLiteral("/dtc_fr.json")),
            readCodeDatabase(folder + QStringLiteral("/dtc_en.json"))};
}

QString CodeDescriptions::describe(const QString& code) const {
    const CodeDatabase& database = currentLanguage() == AppLang::en ? english : french;
    if (const auto hit = database.constFind(code); hit != database.cend())
        return *hit;
    return fallbackDescription(code);
}

void loadCodeDescriptions(const QString& folder) {
    // Read off the UI thread: nothing on the first screen needs them.
    g_loading =
        QtConcurrent::run(&backgroundPool(), [folder] { return CodeDescriptions::fromFolder(folder); });
}

const CodeDescriptions& codeDescriptions() {
    if (g_loading.isValid()) {
        g_descriptions = g_loading.result();
        g_loading = {};
    }
    return g_descriptions;
}

QString describe(const QString& code) {
    return codeDescriptions().describe(code);
}

QString fallbackDescription(const QString& code) {
    if (code.size() != 5)
        return tr(QStringLiteral("Code inconnu"), QStringLiteral("Unknown code"));
    const QString head = family(code[0]);
    const QString codeKind = kind(code[1]);
    if (code[0] != u'P')
        return head + QStringLiteral(" — ") + codeKind;
    return head + QStringLiteral(" (") + powertrainArea(code[2]) + QStringLiteral(") — ") + codeKind +
           tr(QStringLiteral(", description à vérifier"), QStringLiteral(", description to be confirmed"));
}
