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

std::optional<QString> CodeDatabase::find(const QString& code) const {
    const QByteArray key = code.toUtf8();
    const std::string_view wanted(key.constData(), std::size_t(key.size()));
    const auto hit = std::lower_bound(
        m_entries.cbegin(), m_entries.cend(), wanted,
        [this](const Entry& entry, std::string_view value) { return codeOf(entry) < value; });
    if (hit == m_entries.cend() || codeOf(*hit) != wanted)
        return std::nullopt;
    return QString::fromUtf8(m_text.constData() + hit->text, hit->textSize);
}

QStringList CodeDatabase::codes() const {
    QStringList codes;
    codes.reserve(size());
    for (const Entry& entry : m_entries)
        codes << QString::fromUtf8(m_text.constData() + entry.code, entry.codeSize);
    return codes;
}

std::string_view CodeDatabase::codeOf(const Entry& entry) const {
    return {m_text.constData() + entry.code, std::size_t(entry.codeSize)};
}

void CodeDatabase::add(std::string_view code, std::string_view description) {
    const qsizetype at = m_text.size();
    m_text.append(code.data(), qsizetype(code.size()));
    m_text.append(description.data(), qsizetype(description.size()));
    m_entries.push_back(
        {at, qsizetype(code.size()), at + qsizetype(code.size()), qsizetype(description.size())});
}

void CodeDatabase::finish() {
    // Sorted by code, and among repeats in written order, so the last of
    // each run of equal codes is the text to keep.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [this](const Entry& a, const Entry& b) { return codeOf(a) < codeOf(b); });
    std::vector<Entry> kept;
    kept.reserve(m_entries.size());
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (i + 1 == m_entries.size() || codeOf(m_entries[i]) != codeOf(m_entries[i + 1]))
            kept.push_back(m_entries[i]);
    m_entries = std::move(kept);
    m_text.squeeze();
}

namespace {

// Reads a database whose values are all text straight into it, without
// building the document first. Stops at the first value that is not text:
// those files take the slower road through the document.
class TextEntries : public nlohmann::json_sax<nlohmann::json> {
public:
    explicit TextEntries(CodeDatabase& database) : m_database(database) {}
    // The whole input was one object.
    bool complete() const { return m_complete; }

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool string(string_t& text) override {
        if (m_depth != 1)
            return value();
        m_database.add(m_key, text);
        return true;
    }
    bool key(string_t& key) override {
        m_key = std::move(key);
        return true;
    }
    bool start_object(std::size_t) override {
        if (m_depth != 0)
            return value();
        m_depth = 1;
        return true;
    }
    bool end_object() override {
        m_complete = true;
        return true;
    }
    bool start_array(std::size_t) override { return value(); }
    bool end_array() override { return value(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    // Anything but text inside the object, or anything but an object.
    static bool value() { return false; }

    CodeDatabase& m_database;
    std::string m_key;
    int m_depth = 0;
    bool m_complete = false;
};

} // namespace

CodeDatabase readCodeDatabase(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcCodeDescriptions) << "code database unreadable:" << path << file.errorString();
        return {};
    }
    const QByteArray text = file.readAll();
    CodeDatabase database;
    TextEntries entries(database);
    if (nlohmann::json::sax_parse(text.begin(), text.end(), &entries) && entries.complete()) {
        database.finish();
        return database;
    }
    // A value that is not text becomes its JSON text, the keys of its own
    // objects in their written order.
    database = {};
    const ordered_json root = ordered_json::parse(text.begin(), text.end(), nullptr, false);
    if (!root.is_object()) {
        qCWarning(lcCodeDescriptions) << "code database is not a JSON object:" << path;
        return {};
    }
    for (const auto& [code, value] : root.items()) {
        const std::string description =
            value.is_string() ? value.get_ref<const std::string&>()
                              : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        database.add(code, description);
    }
    database.finish();
    return database;
}

CodeDescriptions CodeDescriptions::fromFolder(const QString& folder) {
    return {readCodeDatabase(folder + QStringLiteral("/dtc_fr.json")),
            readCodeDatabase(folder + QStringLiteral("/dtc_en.json"))};
}

QString CodeDescriptions::describe(const QString& code) const {
    const CodeDatabase& database = currentLanguage() == AppLang::en ? english : french;
    if (std::optional<QString> text = database.find(code))
        return *std::move(text);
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
