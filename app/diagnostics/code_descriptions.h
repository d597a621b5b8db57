#pragma once

#include <QHash>
#include <QString>

// Trouble code → description, in one language.
using CodeDatabase = QHash<QString, QString>;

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
