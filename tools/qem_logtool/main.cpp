// qem_logtool: the shop's side of the encrypted logs. Makes the key pair whose
// public half the program seals logs under, opens the logs customers send, and
// describes a log's envelope without a key, exports a drive as CSV, gives its
// fuel-trim table and draws its PDF report.

#include "../qem_diag/console.h"
#include "core/regular_file.h"
#include "core/settings_store.h"
#include "core/texts.h"
#include "diagnostics/code_descriptions.h"
#include "key_pair.h"
#include "recording/log_envelope.h"
#include "recording/log_key.h"
#include "report/pdf_report.h"
#include "review/csv_export.h"
#include "review/drive.h"
#include "review/fuel_trim.h"
#include "review/log_reader.h"
#include "ui/fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QStringList>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr auto kPublicKeyFile = "qem_public_key.json";
constexpr auto kPrivateKeyFile = "qem_private_key.pem";
// Logs are read whole; nothing a car drive makes comes near this.
constexpr qint64 kMaxLogFileSize = qint64(1) << 31;

struct Failure {
    QString message;
    int code;
};

Failure usage(const QString& message) {
    return {message, kExitUsage};
}

Failure failure(const QString& message) {
    return {message, kExitFailure};
}

QString help() {
    return tr(
        QStringLiteral(
            "qem_logtool — les logs chiffrés de QEM Zoro, côté atelier\n\n"
            "Usage :\n"
            "  qem_logtool keygen --out DOSSIER [--kid ID] [--email ADRESSE]\n"
            "      crée une paire de clés RSA 3072 bits : qem_public_key.json (la clé publique, à installer\n"
            "      dans le programme) et qem_private_key.pem (la clé privée, mode 0600, à garder à "
            "l'atelier).\n"
            "      Ne remplace jamais une clé existante. --kid nomme la clé (défaut « qem ») ; --email est\n"
            "      l'adresse de l'atelier pour l'envoi par e-mail.\n"
            "  qem_logtool open LOG [--key PRIVEE.pem] [--out FICHIER]\n"
            "      déchiffre et décompresse un log en son JSON (sortie standard, ou FICHIER) et vérifie son\n"
            "      étiquette d'authentification ; --key est nécessaire pour un log chiffré.\n"
            "  qem_logtool info LOG\n"
            "      décrit l'enveloppe sans clé : forme, identifiant de clé, tailles.\n"
            "  qem_logtool export LOG [--key PRIVEE.pem] --csv FICHIER [--decimal point|comma]\n"
            "      écrit le trajet en CSV : une ligne par échantillon, le temps en secondes, une colonne "
            "par\n"
            "      voie avec son unité. --decimal comma (défaut en français) : point-virgule et virgule\n"
            "      décimale ; --decimal point (défaut en anglais) : virgule et point.\n"
            "  qem_logtool table LOG [--key PRIVEE.pem] --x VOIE --y VOIE [--x-breaks 800,1200,…]\n"
            "                    [--y-breaks …] [--min-hits N] [--bank 1|2|both] [--max-throttle-rate %/s]\n"
            "                    [--cut-margin S] [--threshold %]\n"
            "      la correction carburant totale (court + long terme) moyenne par case de VOIE x × VOIE y,\n"
            "      en JSON (moyenne, nombre d'échantillons, pauvre / riche au-delà du seuil). Chaque\n"
            "      échantillon va au point d'axe le plus proche. --max-throttle-rate écarte les\n"
            "      transitoires ; --cut-margin les échantillons à moins de S s d'une coupure en "
            "décélération.\n"
            "  qem_logtool report LOG [--key PRIVEE.pem] --pdf SORTIE.pdf [--remark TEXTE]\n"
            "      écrit le rapport PDF du trajet (une ou deux pages A4) dans la langue choisie ; LOG est "
            "un\n"
            "      log (.qemlog) ou son résumé (.bilan.json). Ne remplace jamais un fichier existant.\n\n"
            "Options communes : --lang fr|en, --help.\n"
            "Code de sortie : 0 réussite, 1 échec (mauvaise clé, fichier tronqué ou altéré…), 2 mauvaise "
            "utilisation.\n"),
        QStringLiteral(
            "qem_logtool — QEM Zoro's encrypted logs, the shop's side\n\n"
            "Usage:\n"
            "  qem_logtool keygen --out DIR [--kid ID] [--email ADDRESS]\n"
            "      makes a 3072-bit RSA key pair: qem_public_key.json (the public key, to install in the\n"
            "      program) and qem_private_key.pem (the private key, mode 0600, to keep at the shop).\n"
            "      Never replaces an existing key. --kid names the key (default “qem”); --email is the\n"
            "      shop's address for the e-mail fall-back.\n"
            "  qem_logtool open LOG [--key PRIVATE.pem] [--out FILE]\n"
            "      decrypts and decompresses a log to its JSON (standard output, or FILE) and checks its\n"
            "      authentication tag; --key is needed for an encrypted log.\n"
            "  qem_logtool info LOG\n"
            "      describes the envelope without a key: form, key identifier, sizes.\n"
            "  qem_logtool export LOG [--key PRIVATE.pem] --csv FILE [--decimal point|comma]\n"
            "      writes the drive as CSV: one row per sample, the time in seconds, one column per channel\n"
            "      with its unit. --decimal comma (French default): semicolons and decimal commas;\n"
            "      --decimal point (English default): commas and decimal points.\n"
            "  qem_logtool table LOG [--key PRIVATE.pem] --x CHANNEL --y CHANNEL [--x-breaks 800,1200,…]\n"
            "                    [--y-breaks …] [--min-hits N] [--bank 1|2|both] [--max-throttle-rate %/s]\n"
            "                    [--cut-margin S] [--threshold %]\n"
            "      the mean total fuel trim (short + long term) per cell of CHANNEL x × CHANNEL y, as JSON\n"
            "      (mean, sample count, lean / rich beyond the threshold). Each sample goes to the nearest\n"
            "      breakpoint. --max-throttle-rate leaves transients out; --cut-margin the samples within\n"
            "      S s of a deceleration fuel cut.\n"
            "  qem_logtool report LOG [--key PRIVATE.pem] --pdf OUT.pdf [--remark TEXT]\n"
            "      writes the drive's PDF report (one or two A4 pages) in the chosen language; LOG is a\n"
            "      log (.qemlog) or its digest (.bilan.json). Never replaces an existing file.\n\n"
            "Common options: --lang fr|en, --help.\n"
            "Exit code: 0 success, 1 failure (wrong key, truncated or altered file…), 2 bad usage.\n"));
}

struct Arguments {
    QString command;
    QStringList words;
    std::map<QString, QString> options;
    bool help = false;
};

// --name VALUE or --name=VALUE; every option takes a value.
std::optional<Failure> parse(const QStringList& arguments, Arguments& parsed) {
    static const QStringList known{QStringLiteral("out"),        QStringLiteral("kid"),
                                   QStringLiteral("email"),      QStringLiteral("key"),
                                   QStringLiteral("lang"),       QStringLiteral("csv"),
                                   QStringLiteral("decimal"),    QStringLiteral("x"),
                                   QStringLiteral("y"),          QStringLiteral("x-breaks"),
                                   QStringLiteral("y-breaks"),   QStringLiteral("min-hits"),
                                   QStringLiteral("bank"),       QStringLiteral("max-throttle-rate"),
                                   QStringLiteral("cut-margin"), QStringLiteral("threshold"),
                                   QStringLiteral("pdf"),        QStringLiteral("remark")};
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            parsed.help = true;
            continue;
        }
        if (!argument.startsWith(QLatin1String("--"))) {
            if (parsed.command.isEmpty())
                parsed.command = argument;
            else
                parsed.words << argument;
            continue;
        }
        const qsizetype equals = argument.indexOf(u'=');
        const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
        if (!known.contains(name))
            return usage(tr(QStringLiteral("option inconnue : %1"), QStringLiteral("unknown option: %1"))
                             .arg(argument.section(u'=', 0, 0)));
        if (equals >= 0) {
            parsed.options[name] = argument.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            parsed.options[name] = arguments[++i];
        } else {
            return usage(tr(QStringLiteral("l'option --%1 attend une valeur"),
                            QStringLiteral("option --%1 needs a value"))
                             .arg(name));
        }
    }
    return std::nullopt;
}

QByteArray readWhole(const QString& path, const QString& what) {
    RegularFileRead file = readRegularFile(path, kMaxLogFileSize);
    if (file.outcome == RegularFileRead::Outcome::tooLarge)
        throw failure(
            tr(QStringLiteral("%1 trop gros : %2"), QStringLiteral("%1 too large: %2")).arg(what, path));
    if (!file.ok())
        throw failure(tr(QStringLiteral("%1 illisible : %2 (%3)"), QStringLiteral("Cannot read %1: %2 (%3)"))
                          .arg(what, path, file.why()));
    return std::move(file.bytes);
}

void writeNew(const QString& path, const QByteArray& content, std::optional<QFileDevice::Permissions> mode) {
    QFile file(path);
    const bool opened = mode ? file.open(QIODevice::WriteOnly | QIODevice::NewOnly, *mode)
                             : file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    if (!opened || file.write(content) != content.size() || !file.flush())
        throw failure(
            tr(QStringLiteral("Écriture impossible : %1 (%2)"), QStringLiteral("Cannot write %1 (%2)"))
                .arg(path, file.errorString()));
}

int keygenCommand(const Arguments& arguments) {
    const auto out = arguments.options.find(QStringLiteral("out"));
    if (out == arguments.options.end() || out->second.isEmpty())
        throw usage(tr(QStringLiteral("keygen : --out DOSSIER est nécessaire"),
                       QStringLiteral("keygen: --out DIR is required")));
    const QString kid = arguments.options.count(QStringLiteral("kid"))
                            ? arguments.options.at(QStringLiteral("kid"))
                            : QStringLiteral("qem");
    if (kid.isEmpty() || kid.toUtf8().size() > 255)
        throw usage(tr(QStringLiteral("--kid : de 1 à 255 octets"), QStringLiteral("--kid: 1 to 255 bytes")));
    const QString email = arguments.options.count(QStringLiteral("email"))
                              ? arguments.options.at(QStringLiteral("email"))
                              : QString();
    const QDir dir(out->second);
    if (!QDir().mkpath(dir.absolutePath()))
        throw failure(tr(QStringLiteral("Dossier impossible à créer : %1"),
                         QStringLiteral("Cannot create the folder %1"))
                          .arg(dir.absolutePath()));
    const QString publicPath = dir.absoluteFilePath(QLatin1String(kPublicKeyFile));
    const QString privatePath = dir.absoluteFilePath(QLatin1String(kPrivateKeyFile));
    // Replacing a key would make every log sealed under it unreadable.
    for (const QString& path : {publicPath, privatePath})
        if (QFileInfo::exists(path))
            throw failure(
                tr(QStringLiteral("%1 existe déjà : une clé n'est jamais remplacée (les logs scellés pour "
                                  "elle deviendraient illisibles). Choisissez un autre dossier."),
                   QStringLiteral("%1 already exists: a key is never replaced (the logs sealed for it "
                                  "would become unreadable). Choose another folder."))
                    .arg(path));
    printMessage(
        tr(QStringLiteral("Création d'une clé RSA %1 bits…"), QStringLiteral("Making a %1-bit RSA key…"))
            .arg(kKeyPairBits));
    const LogKeyPair pair = generateLogKeyPair(kid, email);
    writeNew(privatePath, pair.privatePem, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    writeNew(publicPath, jsonBytes(pair.publicKey), std::nullopt);
    writeJson(ordered_json{{"public", utf8(publicPath)},
                           {"private", utf8(privatePath)},
                           {"kid", utf8(kid)},
                           {"bits", kKeyPairBits}},
              true);
    printMessage(
        tr(QStringLiteral("Gardez %1 à l'atelier. Pour installer la clé publique : remplacez "
                          "assets/qem_public_key.json par %2 et recompilez, ou faites pointer la variable "
                          "QEM_LOG_KEY sur ce fichier."),
           QStringLiteral("Keep %1 at the shop. To install the public key: replace "
                          "assets/qem_public_key.json with %2 and rebuild, or point the variable "
                          "QEM_LOG_KEY at that file."))
            .arg(privatePath, publicPath));
    return kExitSuccess;
}

QString logArgument(const Arguments& arguments) {
    if (arguments.words.isEmpty())
        throw usage(tr(QStringLiteral("%1 : fichier de log manquant"), QStringLiteral("%1: missing log file"))
                        .arg(arguments.command));
    if (arguments.words.size() > 1)
        throw usage(tr(QStringLiteral("argument en trop : %1"), QStringLiteral("unexpected argument: %1"))
                        .arg(arguments.words.at(1)));
    return arguments.words.first();
}

int openCommand(const Arguments& arguments) {
    const QString log = logArgument(arguments);
    std::unique_ptr<PrivateLogKey> key;
    if (const auto given = arguments.options.find(QStringLiteral("key")); given != arguments.options.end())
        key = std::make_unique<PrivateLogKey>(
            readWhole(given->second, tr(QStringLiteral("Clé privée"), QStringLiteral("Private key"))));
    const QByteArray json =
        openLog(readWhole(log, tr(QStringLiteral("Log"), QStringLiteral("Log"))), key.get());
    if (const auto out = arguments.options.find(QStringLiteral("out")); out != arguments.options.end()) {
        QSaveFile file(out->second);
        // Flushed first: a commit alone does not notice a full disk.
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.flush() ||
            !file.commit())
            throw failure(
                tr(QStringLiteral("Écriture impossible : %1 (%2)"), QStringLiteral("Cannot write %1 (%2)"))
                    .arg(out->second, file.errorString()));
        printMessage(
            tr(QStringLiteral("Log ouvert : %1"), QStringLiteral("Log opened: %1")).arg(out->second));
    } else {
        writeText(QString::fromUtf8(json) + u'\n');
    }
    return kExitSuccess;
}

// The whole drive of the log, opened with --key when it is sealed.
Drive readDrive(const Arguments& arguments, const QString& log) {
    std::unique_ptr<PrivateLogKey> key;
    if (const auto given = arguments.options.find(QStringLiteral("key")); given != arguments.options.end())
        key = std::make_unique<PrivateLogKey>(
            readWhole(given->second, tr(QStringLiteral("Clé privée"), QStringLiteral("Private key"))));
    const std::optional<EnvelopeParts> parts =
        splitEnvelope(readWhole(log, tr(QStringLiteral("Log"), QStringLiteral("Log"))));
    if (!parts)
        throw notAWholeLog();
    if (parts->form == EnvelopeForm::sealed && !key)
        throw failure(tr(QStringLiteral("Ce log est chiffré (clé « %1 ») : donnez la clé privée avec --key."),
                         QStringLiteral("This log is encrypted (key “%1”): give the private key with --key."))
                          .arg(QString::fromUtf8(parts->kid)));
    return driveFromPayload(parts->form == EnvelopeForm::sealed ? openSealedPayload(*parts, *key)
                                                                : parts->body,
                            kMaxOpenedLogSize);
}

int exportCommand(const Arguments& arguments) {
    const QString log = logArgument(arguments);
    const auto csv = arguments.options.find(QStringLiteral("csv"));
    if (csv == arguments.options.end() || csv->second.isEmpty())
        throw usage(tr(QStringLiteral("export : --csv FICHIER est nécessaire"),
                       QStringLiteral("export: --csv FILE is required")));
    CsvDecimal decimal = csvDecimalForLanguage();
    if (const auto given = arguments.options.find(QStringLiteral("decimal"));
        given != arguments.options.end()) {
        if (given->second == QLatin1String("comma"))
            decimal = CsvDecimal::comma;
        else if (given->second == QLatin1String("point"))
            decimal = CsvDecimal::point;
        else
            throw usage(tr(QStringLiteral("--decimal : « %1 » n'est ni point ni comma"),
                           QStringLiteral("--decimal: “%1” is neither point nor comma"))
                            .arg(given->second));
    }
    const Drive drive = readDrive(arguments, log);
    writeDriveCsv(csv->second, drive, allChannels(drive), decimal);
    writeJson(ordered_json{{"csv", utf8(csv->second)},
                           {"rows", drive.t.size()},
                           {"channels", drive.channels.size()},
                           {"decimal", decimal == CsvDecimal::comma ? "comma" : "point"}},
              true);
    return kExitSuccess;
}

double numberOption(const Arguments& arguments, const char* name, double fallback, double least) {
    const auto given = arguments.options.find(QLatin1String(name));
    if (given == arguments.options.end())
        return fallback;
    bool ok = false;
    const double value = given->second.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < least)
        throw usage(tr(QStringLiteral("--%1 : « %2 » n'est pas un nombre d'au moins %3"),
                       QStringLiteral("--%1: “%2” is not a number of at least %3"))
                        .arg(QLatin1String(name), given->second)
                        .arg(least));
    return value;
}

std::vector<double> breaksOption(const Arguments& arguments, const char* name, const Drive& drive,
                                 const QString& channel) {
    const auto given = arguments.options.find(QLatin1String(name));
    if (given == arguments.options.end())
        return defaultBreaks(drive, channel);
    const std::optional<std::vector<double>> breaks = parseBreaks(given->second);
    if (!breaks)
        throw usage(tr(QStringLiteral("--%1 : « %2 » n'est pas une liste de nombres croissants"),
                       QStringLiteral("--%1: “%2” is not a list of rising numbers"))
                        .arg(QLatin1String(name), given->second));
    return *breaks;
}

int tableCommand(const Arguments& arguments) {
    const QString log = logArgument(arguments);
    const auto axis = [&arguments](const char* name) {
        const auto given = arguments.options.find(QLatin1String(name));
        if (given == arguments.options.end() || given->second.isEmpty())
            throw usage(tr(QStringLiteral("table : --%1 VOIE est nécessaire"),
                           QStringLiteral("table: --%1 CHANNEL is required"))
                            .arg(QLatin1String(name)));
        return given->second;
    };
    const QString x = axis("x");
    const QString y = axis("y");
    TrimTableBank bank = TrimTableBank::both;
    if (const auto given = arguments.options.find(QStringLiteral("bank")); given != arguments.options.end()) {
        if (given->second == QLatin1String("1"))
            bank = TrimTableBank::bank1;
        else if (given->second == QLatin1String("2"))
            bank = TrimTableBank::bank2;
        else if (given->second != QLatin1String("both"))
            throw usage(tr(QStringLiteral("--bank : 1, 2 ou both"), QStringLiteral("--bank: 1, 2 or both")));
    }
    TrimFilters filters;
    filters.minHits = int(numberOption(arguments, "min-hits", 1, 1));
    if (arguments.options.count(QStringLiteral("max-throttle-rate")))
        filters.maxThrottleRate = numberOption(arguments, "max-throttle-rate", 0, 0);
    if (arguments.options.count(QStringLiteral("cut-margin")))
        filters.fuelCutMarginS = numberOption(arguments, "cut-margin", 0, 0);
    filters.threshold = numberOption(arguments, "threshold", filters.threshold, 0);
    const Drive drive = readDrive(arguments, log);
    const TrimTable table = trimTable(drive, x, y, breaksOption(arguments, "x-breaks", drive, x),
                                      breaksOption(arguments, "y-breaks", drive, y), bank, filters);
    writeJson(trimTableJson(table, bank), true);
    return kExitSuccess;
}

int infoCommand(const Arguments& arguments) {
    writeJson(
        envelopeInfo(readWhole(logArgument(arguments), tr(QStringLiteral("Log"), QStringLiteral("Log")))),
        true);
    return kExitSuccess;
}

// A decoded log object, or a report digest, from a file of either kind.
PdfReportInput reportInput(const QString& path, const PrivateLogKey* key) {
    const QByteArray bytes = readWhole(path, tr(QStringLiteral("Log"), QStringLiteral("Log")));
    const bool digest = path.endsWith(QStringLiteral(".bilan.json"), Qt::CaseInsensitive) ||
                        path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive);
    const QByteArray text = digest ? bytes : openLog(bytes, key);
    const ordered_json value =
        ordered_json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (!value.is_object())
        throw failure(tr(QStringLiteral("%1 n'est pas un log ni un résumé lisible."),
                         QStringLiteral("%1 is neither a readable log nor a digest."))
                          .arg(path));
    return digest ? reportInputFromSummary(value) : reportInputFromLog(value);
}

int reportCommand(const Arguments& arguments) {
    // The codes are described in the report's language, whatever the log recorded.
    loadCodeDescriptions();
    const QString log = logArgument(arguments);
    const auto out = arguments.options.find(QStringLiteral("pdf"));
    if (out == arguments.options.end() || out->second.isEmpty())
        throw usage(tr(QStringLiteral("report : --pdf SORTIE.pdf est nécessaire"),
                       QStringLiteral("report: --pdf OUT.pdf is required")));
    if (QFileInfo::exists(out->second))
        throw failure(tr(QStringLiteral("%1 existe déjà : choisissez un autre nom."),
                         QStringLiteral("%1 already exists: choose another name."))
                          .arg(out->second));
    std::unique_ptr<PrivateLogKey> key;
    if (const auto given = arguments.options.find(QStringLiteral("key")); given != arguments.options.end())
        key = std::make_unique<PrivateLogKey>(
            readWhole(given->second, tr(QStringLiteral("Clé privée"), QStringLiteral("Private key"))));
    PdfReportInput input = reportInput(log, key.get());
    if (const auto remark = arguments.options.find(QStringLiteral("remark"));
        remark != arguments.options.end())
        input.remark = remark->second.trimmed();
    loadFonts();
    const QByteArray pdf = renderPdfReport(input, PdfReportFonts{titleFamily(), bodyFamily()});
    savePdfReport(pdf, out->second);
    writeJson(ordered_json{{"pdf", utf8(QDir::toNativeSeparators(QFileInfo(out->second).absoluteFilePath()))},
                           {"language", utf8(languageCode())},
                           {"bytes", pdf.size()}},
              true);
    return kExitSuccess;
}

int run(const Arguments& arguments) {
    const auto allowed = [&arguments](std::initializer_list<const char*> names) {
        for (const auto& [name, value] : arguments.options) {
            bool ok = name == QLatin1String("lang");
            for (const char* allowedName : names)
                ok = ok || name == QLatin1String(allowedName);
            if (!ok)
                throw usage(tr(QStringLiteral("l'option --%1 ne s'applique pas à la commande %2"),
                               QStringLiteral("option --%1 does not apply to the %2 command"))
                                .arg(name, arguments.command));
        }
    };
    if (arguments.command == QLatin1String("keygen")) {
        allowed({"out", "kid", "email"});
        if (!arguments.words.isEmpty())
            throw usage(tr(QStringLiteral("argument en trop : %1"), QStringLiteral("unexpected argument: %1"))
                            .arg(arguments.words.first()));
        return keygenCommand(arguments);
    }
    if (arguments.command == QLatin1String("open")) {
        allowed({"key", "out"});
        return openCommand(arguments);
    }
    if (arguments.command == QLatin1String("export")) {
        allowed({"key", "csv", "decimal"});
        return exportCommand(arguments);
    }
    if (arguments.command == QLatin1String("table")) {
        allowed({"key", "x", "y", "x-breaks", "y-breaks", "min-hits", "bank", "max-throttle-rate",
                 "cut-margin", "threshold"});
        return tableCommand(arguments);
    }
    if (arguments.command == QLatin1String("report")) {
        allowed({"key", "pdf", "remark"});
        return reportCommand(arguments);
    }
    if (arguments.command == QLatin1String("info")) {
        allowed({});
        return infoCommand(arguments);
    }
    if (arguments.command.isEmpty())
        throw usage(tr(QStringLiteral("commande manquante"), QStringLiteral("missing command")));
    throw usage(tr(QStringLiteral("commande inconnue : %1"), QStringLiteral("unknown command: %1"))
                    .arg(arguments.command));
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("QEM Zoro"));
    QCoreApplication::setOrganizationName(QStringLiteral("QEM Zezidevevav"));
    // Drawing a report needs the GUI's fonts and painter, never a screen:
    // without a display it draws off-screen.
    bool drawing = false;
    for (int i = 1; i < argc; ++i)
        drawing = drawing || QByteArray(argv[i]) == "report";
    if (drawing && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> application = drawing ? std::make_unique<QGuiApplication>(argc, argv)
                                                            : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication& app = *application;
    // The language first: every text after it, usage errors included, is chosen in it.
    const QStringList words = app.arguments().mid(1);
    std::optional<QString> chosen;
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (words[i] == QLatin1String("--lang") && i + 1 < words.size())
            chosen = words[i + 1];
        else if (words[i].startsWith(QLatin1String("--lang=")))
            chosen = words[i].mid(7);
    }
    const QString language = chosen ? *chosen : loadSettings().language;
    applyLanguage(language);
    Arguments arguments;
    const std::optional<Failure> error = parse(words, arguments);
    if (chosen && language != QLatin1String("fr") && language != QLatin1String("en")) {
        printMessage(QStringLiteral("qem_logtool: ") +
                     tr(QStringLiteral("--lang : « %1 » n'est pas une langue (fr ou en)"),
                        QStringLiteral("--lang: “%1” is not a language (fr or en)"))
                         .arg(language));
        return kExitUsage;
    }
    try {
        if (error)
            throw *error;
        if (arguments.help || arguments.command == QLatin1String("help")) {
            writeText(help());
            return kExitSuccess;
        }
        return run(arguments);
    } catch (const Failure& f) {
        printMessage(f.code == kExitUsage ? QStringLiteral("qem_logtool: ") + f.message : f.message);
        if (f.code == kExitUsage)
            printMessage(tr(QStringLiteral("« qem_logtool --help » explique les commandes."),
                            QStringLiteral("“qem_logtool --help” explains the commands.")));
        return f.code;
    } catch (const AppError& e) {
        printMessage(e.message());
        return kExitFailure;
    } catch (const std::exception& e) {
        printMessage(tr(QStringLiteral("Erreur : %1"), QStringLiteral("Error: %1"))
                         .arg(QString::fromLocal8Bit(e.what())));
        return kExitFailure;
    }
}
