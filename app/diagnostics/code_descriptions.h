#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>
#include <vector>

// Trouble code → description, in one language. Thousands of codes stay loaded
// for the whole run: their texts are kept together in UTF-8 and a code is
// found by a binary search, rather than one UTF-16 string and hash node each.
class CodeDatabase {
public:
    // The description of `code`; nothing when the database lacks it.
    std::optional<QString> find(const QString& code) const;
    // Every code, in byte order.
    QStringList codes() const;
    qsizetype size() const { return qsizetype(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }

    // Entries in written order; a code added twice keeps its last text.
    void add(std::string_view code, std::string_view description);
    // Ends the adding: sorts the codes and drops the earlier texts of repeated ones.
    void finish();

private:
    struct Entry {
        qsizetype code;
        qsizetype codeSize;
        qsizetype text;
        qsizetype textSize;
    };
    std::string_view codeOf(const Entry& entry) const;

    QByteArray m_text;
    std::vector<Entry> m_entries;
};

// One database file: a JSON object of code → description; a value that is not
// text becomes its JSON text. Missing, unreadable or not an object: empty.
CodeDatabase readCodeDatabase(const QString& path);

// The French and English databases, and the description of a code in the
// language current when asked.
struct CodeDescriptions {
    CodeDatabase french;
    CodeDatabase english;

    // dtc_fr.json and dtc_en.json in `folder`.
    static CodeDescriptions fromFolder(const QString& folder);

    // The database text, else the generated fallback.
    QString describe(const QString& code) const;
};

// Where the shipped databases live: the program's resources.
inline constexpr auto kCodeDescriptionsFolder = ":/assets";

// Starts loading the program-wide databases (once at start) on a worker; the
// first look-up waits for them. Missing ones leave the fallback texts.
void loadCodeDescriptions(const QString& folder = QLatin1String(kCodeDescriptionsFolder));
const CodeDescriptions& codeDescriptions();

// The description of `code` from the program-wide databases.
QString describe(const QString& code);

// The text built from the code's letters and digits, for codes no database
// knows: family, area for powertrain codes, generic or manufacturer.
QString fallbackDescription(const QString& code);
