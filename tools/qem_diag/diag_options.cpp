#include "diag_options.h"

#include "core/texts.h"
#include "vehicle/vehicle_info.h"

#include <algorithm>
#include <cmath>

namespace {

struct CommandName {
    const char* name;
    DiagCommand command;
};

constexpr CommandName kCommands[] = {
    {"ports", DiagCommand::ports},     {"detect", DiagCommand::detect},     {"info", DiagCommand::info},
    {"live", DiagCommand::live},       {"codes", DiagCommand::codes},       {"clear", DiagCommand::clear},
    {"formula", DiagCommand::formula}, {"profiles", DiagCommand::profiles}, {"record", DiagCommand::record},
    {"logs", DiagCommand::logs},       {"vehicle", DiagCommand::vehicle},   {"account", DiagCommand::account},
    {"send", DiagCommand::send},       {"inbox", DiagCommand::inbox},
};

std::optional<DiagCommand> commandNamed(const QString& name) {
    for (const CommandName& entry : kCommands)
        if (name == QLatin1String(entry.name))
            return entry.command;
    return std::nullopt;
}

QString commandName(DiagCommand command) {
    for (const CommandName& entry : kCommands)
        if (entry.command == command)
            return QLatin1String(entry.name);
    return {};
}

bool connects(DiagCommand command) {
    return command == DiagCommand::info || command == DiagCommand::live || command == DiagCommand::codes ||
           command == DiagCommand::clear || command == DiagCommand::record;
}

struct OptionDef {
    const char* name;
    bool takesValue;
    // Whether the option belongs to the command.
    bool (*appliesTo)(DiagCommand);
};

constexpr OptionDef kOptions[] = {
    {"lang", true,
     [](DiagCommand) {
         return true;
     }},
    {"port", true, connects},
    {"demo", false, connects},
    {"seconds", true,
     [](DiagCommand c) {
         return c == DiagCommand::live || c == DiagCommand::record;
     }},
    {"profile", true,
     [](DiagCommand c) {
         return c == DiagCommand::record;
     }},
    {"marker", true,
     [](DiagCommand c) {
         return c == DiagCommand::record;
     }},
    {"folder", true,
     [](DiagCommand c) {
         return c == DiagCommand::record;
     }},
    {"signals", true,
     [](DiagCommand c) {
         return c == DiagCommand::live;
     }},
    {"replay", true,
     [](DiagCommand c) {
         return c == DiagCommand::live;
     }},
    {"key", true,
     [](DiagCommand c) {
         return c == DiagCommand::live;
     }},
    {"speed", true,
     [](DiagCommand c) {
         return c == DiagCommand::live;
     }},
    {"yes", false,
     [](DiagCommand c) {
         return c == DiagCommand::clear;
     }},
    {"recalls", false,
     [](DiagCommand c) {
         return c == DiagCommand::vehicle;
     }},
    {"shop", false,
     [](DiagCommand c) {
         return c == DiagCommand::vehicle;
     }},
    {"email", true,
     [](DiagCommand c) {
         return c == DiagCommand::account;
     }},
    {"password-stdin", false,
     [](DiagCommand c) {
         return c == DiagCommand::account;
     }},
    {"message", true,
     [](DiagCommand c) {
         return c == DiagCommand::send;
     }},
    {"status", true,
     [](DiagCommand c) {
         return c == DiagCommand::inbox;
     }},
    {"download", true,
     [](DiagCommand c) {
         return c == DiagCommand::inbox;
     }},
    {"out", true,
     [](DiagCommand c) {
         return c == DiagCommand::inbox;
     }},
};

const OptionDef* optionNamed(const QString& name) {
    for (const OptionDef& option : kOptions)
        if (name == QLatin1String(option.name))
            return &option;
    return nullptr;
}

QString signalNames() {
    QStringList names;
    for (Sig sig : kAllSignals)
        names << sigName(sig);
    return names.join(QStringLiteral(", "));
}

QString connectionHelp() {
    return tr(
        QStringLiteral("  --port PORT    l'adaptateur sur ce port (COM3, /dev/ttyUSB0…)\n"
                       "  --demo         la voiture de démonstration, sans adaptateur\n"
                       "                 (sans l'un ni l'autre : détection automatique de l'adaptateur)\n"),
        QStringLiteral("  --port PORT    the adapter on this port (COM3, /dev/ttyUSB0…)\n"
                       "  --demo         the demo car, no adapter needed\n"
                       "                 (neither: the adapter is found automatically)\n"));
}

QString commonHelp() {
    return tr(
        QStringLiteral(
            "  --lang fr|en   langue des messages et des descriptions (défaut : celle des réglages)\n"
            "  --help, -h     cette aide\n"),
        QStringLiteral("  --lang fr|en   language of messages and descriptions (default: the settings' one)\n"
                       "  --help, -h     this help\n"));
}

QString globalHelp() {
    return tr(QStringLiteral("qem_diag — le diagnostic de QEM Zoro en ligne de commande\n\n"
                             "Usage : qem_diag COMMANDE [options]\n\n"
                             "Commandes :\n"
                             "  ports    les ports série, adaptateurs probables en premier\n"
                             "  detect   cherche l'adaptateur OBD sur les ports série\n"
                             "  info     se connecte et décrit l'adaptateur, le véhicule et ses signaux\n"
                             "  live     les valeurs en direct, une ligne JSON à chaque arrivée\n"
                             "  codes    lit les codes défaut de tous les calculateurs\n"
                             "  clear    efface les codes défaut (après confirmation)\n"
                             "  formula  calcule la formule d'une voie constructeur sur des octets\n"
                             "  profiles les profils de log ; « profiles import FICHIER » en importe un\n"
                             "  record   enregistre un trajet dans un log (chiffré pour QEM)\n"
                             "  logs     les logs enregistrés\n"
                             "  send     envoie un log enregistré à QEM (ou par mail)\n"
                             "  inbox    les rapports reçus des clients (équipe QEM)\n"
                             "  vehicle  décode un VIN (base NHTSA), avec ses rappels et bulletins\n"
                             "  account  le compte QEM : login, status, logout\n\n"
                             "Options :\n"),
              QStringLiteral("qem_diag — QEM Zoro diagnostics on the command line\n\n"
                             "Usage: qem_diag COMMAND [options]\n\n"
                             "Commands:\n"
                             "  ports    the serial ports, likely adapters first\n"
                             "  detect   looks for the OBD adapter on the serial ports\n"
                             "  info     connects and describes the adapter, the vehicle and its signals\n"
                             "  live     live values, one JSON line each time values arrive\n"
                             "  codes    reads the trouble codes of every module\n"
                             "  clear    clears the trouble codes (after confirmation)\n"
                             "  formula  evaluates a manufacturer channel's formula on bytes\n"
                             "  profiles the log profiles; “profiles import FILE” imports one\n"
                             "  record   records a drive into a log (encrypted for QEM)\n"
                             "  logs     the saved logs\n"
                             "  send     sends a saved log to QEM (or by e-mail)\n"
                             "  inbox    the reports received from customers (QEM staff)\n"
                             "  vehicle  decodes a VIN (NHTSA database), with its recalls and bulletins\n"
                             "  account  the QEM account: login, status, logout\n\n"
                             "Options:\n")) +
           commonHelp() +
           tr(QStringLiteral(
                  "\n« qem_diag COMMANDE --help » détaille une commande.\n"
                  "Résultats en JSON sur la sortie standard ; progression et erreurs sur la sortie "
                  "d'erreur.\n"
                  "Code de sortie : 0 réussite, 1 échec (pas d'adaptateur, connexion impossible, "
                  "effacement refusé, pas de connexion Internet…), 2 mauvaise utilisation.\n"),
              QStringLiteral(
                  "\n“qem_diag COMMAND --help” explains one command.\n"
                  "Results are JSON on standard output; progress and errors go to standard error.\n"
                  "Exit code: 0 success, 1 failure (no adapter, connection failed, clearing "
                  "refused, no Internet connection…), 2 bad usage.\n"));
}

QString commandHelp(DiagCommand command) {
    const QString usage = tr(QStringLiteral("Usage : qem_diag "), QStringLiteral("Usage: qem_diag "));
    const QString options = tr(QStringLiteral("\nOptions :\n"), QStringLiteral("\nOptions:\n"));
    switch (command) {
    case DiagCommand::ports:
        return usage + QStringLiteral("ports [--lang fr|en]\n\n") +
               tr(QStringLiteral(
                      "Les ports série du système, adaptateurs OBD probables en premier, avec leur "
                      "description :\n{\"ports\": [{\"name\", \"description\"}]}.\n"),
                  QStringLiteral("The system's serial ports, likely OBD adapters first, with their "
                                 "descriptions:\n{\"ports\": [{\"name\", \"description\"}]}.\n")) +
               options + commonHelp();
    case DiagCommand::detect:
        return usage + QStringLiteral("detect [--lang fr|en]\n\n") +
               tr(QStringLiteral(
                      "Interroge les ports candidats (le dernier port utilisé d'abord) et donne le "
                      "premier adaptateur qui répond :\n{\"port\", \"baud\", \"name\"}. Les étapes "
                      "sont dans detection_adaptateur.txt du dossier de données.\n"),
                  QStringLiteral("Probes the candidate ports (the last port used first) and gives the first "
                                 "adapter that answers:\n{\"port\", \"baud\", \"name\"}. The steps are in "
                                 "detection_adaptateur.txt in the data folder.\n")) +
               options + commonHelp();
    case DiagCommand::info:
        return usage + QStringLiteral("info [--port PORT | --demo] [--lang fr|en]\n\n") +
               tr(QStringLiteral("Se connecte, puis décrit l'adaptateur (nom, identifiant, matériel), le "
                                 "protocole, le VIN, les calibrations de chaque calculateur et les signaux "
                                 "pris en charge.\n"),
                  QStringLiteral("Connects, then describes the adapter (name, identifier, hardware), the "
                                 "protocol, the VIN, every module's calibrations and the supported "
                                 "signals.\n")) +
               options + connectionHelp() + commonHelp();
    case DiagCommand::live:
        return usage +
               QStringLiteral(
                   "live [--port PORT | --demo | --replay LOG [--key PEM] [--speed N]] [--seconds N]\n"
                   "     [--signals a,b] [--lang fr|en]\n\n") +
               tr(QStringLiteral(
                      "Se connecte et écrit une ligne JSON par rafraîchissement d'écran (33 ms) au plus, "
                      "quand des valeurs sont arrivées, et non une par valeur : {\"t\": secondes, "
                      "\"rpm\": 812, …}, avec la dernière valeur de chaque signal lu depuis. Puis une "
                      "ligne de bilan {\"summary\": {\"seconds\", \"updates\", \"per_second\", "
                      "\"polling\"}} : les mises à jour par seconde de chaque signal et, sur un vrai "
                      "véhicule, {\"updates_per_second\", \"mean_round_trip_ms\", \"grouped\"} : le "
                      "débit total, l'aller-retour moyen d'une requête et si les requêtes sont "
                      "groupées.\n"),
                  QStringLiteral(
                      "Connects and writes at most one JSON line per screen refresh (33 ms), when values "
                      "arrived, not one per value: {\"t\": seconds, \"rpm\": 812, …}, with the last "
                      "value of each signal read since. Then a summary line {\"summary\": {\"seconds\", "
                      "\"updates\", \"per_second\", \"polling\"}}: each signal's updates per second "
                      "and, with a real vehicle, {\"updates_per_second\", \"mean_round_trip_ms\", "
                      "\"grouped\"}: the total rate, the mean round trip of a request and whether "
                      "requests are grouped.\n")) +
               options + connectionHelp() +
               tr(QStringLiteral(
                      "  --seconds N    s'arrête après N secondes (défaut : à Ctrl+C)\n"
                      "  --signals a,b  seulement ces signaux (défaut : tous ceux du véhicule) :\n"),
                  QStringLiteral(
                      "  --seconds N    stops after N seconds (default: at Ctrl+C)\n"
                      "  --signals a,b  only these signals (default: all the vehicle's) among:\n")) +
               QStringLiteral("                 ") + signalNames() + u'\n' +
               tr(QStringLiteral(
                      "  --replay LOG   rejoue un trajet enregistré au lieu d'une voiture : une ligne par\n"
                      "                 échantillon, \"t\" au temps du trajet ; rien n'est enregistré ni "
                      "envoyé\n"
                      "  --key PEM      la clé privée de l'atelier, pour un log chiffré\n"
                      "  --speed N      N fois le rythme du trajet, de 0,25 à 8 (défaut 1) ; 0 : au plus "
                      "vite\n"),
                  QStringLiteral(
                      "  --replay LOG   plays a recorded drive instead of a car: one line per sample,\n"
                      "                 \"t\" at the drive's time; nothing is recorded or sent\n"
                      "  --key PEM      the shop's private key, for an encrypted log\n"
                      "  --speed N      N times the drive's pace, 0.25 to 8 (default 1); 0: as fast as "
                      "possible\n")) +
               commonHelp();
    case DiagCommand::codes:
        return usage + QStringLiteral("codes [--port PORT | --demo] [--lang fr|en]\n\n") +
               tr(QStringLiteral(
                      "Se connecte et lit le voyant moteur et les codes mémorisés, en attente et "
                      "permanents de chaque calculateur, décrits dans la langue choisie, ses moniteurs "
                      "antipollution (\"readiness\") et l'arrêt sur image quand il y en a un.\n"),
                  QStringLiteral("Connects and reads the MIL and the stored, pending and permanent codes of "
                                 "every module, described in the chosen language, its emissions monitors "
                                 "(\"readiness\") and the freeze frame when there is one.\n")) +
               options + connectionHelp() + commonHelp();
    case DiagCommand::clear:
        return usage + QStringLiteral("clear [--port PORT | --demo] [--yes] [--lang fr|en]\n\n") +
               tr(QStringLiteral(
                      "Efface les codes défaut de tous les calculateurs (moteur à l'arrêt, contact "
                      "mis), puis les relit : {\"cleared\", \"codes\"}. Demande confirmation sur "
                      "l'entrée standard. Code de sortie 1 quand le véhicule refuse.\n"),
                  QStringLiteral("Clears the trouble codes of every module (engine off, ignition on), then "
                                 "reads them again: {\"cleared\", \"codes\"}. Asks for confirmation on "
                                 "standard input. Exit code 1 when the vehicle refuses.\n")) +
               options + connectionHelp() +
               tr(QStringLiteral("  --yes          efface sans demander confirmation\n"),
                  QStringLiteral("  --yes          clears without asking for confirmation\n")) +
               commonHelp();
    case DiagCommand::formula:
        return usage + QStringLiteral("formula [--lang fr|en] [--] ") +
               tr(QStringLiteral("FORMULE [OCTET…]\n\n"), QStringLiteral("FORMULA [BYTE…]\n\n")) +
               tr(QStringLiteral(
                      "Calcule la formule d'une voie constructeur comme le programme le fait sur la réponse "
                      "du véhicule : A est le premier octet, B le deuxième… jusqu'à H. Les octets sont en "
                      "hexadécimal (00 à FF). Donne {\"value\": nombre}, ou null pour une valeur infinie "
                      "ou indéfinie (division par zéro). Une formule fausse donne son erreur sur la sortie "
                      "d'erreur et le code de sortie 1. Une formule qui commence par « - » se place après "
                      "« -- ».\nExemple : qem_diag formula \"A*4.34-104.2\" 64\n"),
                  QStringLiteral(
                      "Evaluates a manufacturer channel's formula as the program does on the vehicle's "
                      "reply: "
                      "A is the first byte, B the second… up to H. Bytes are hexadecimal (00 to FF). Gives "
                      "{\"value\": number}, or null for an infinite or undefined value (division by zero). "
                      "A wrong formula gives its error on standard error and exit code 1. A formula that "
                      "starts with “-” goes after “--”.\nExample: qem_diag formula \"A*4.34-104.2\" 64\n")) +
               options + commonHelp();
    case DiagCommand::profiles:
        return usage +
               QStringLiteral("profiles [import %1] [--lang fr|en]\n\n")
                   .arg(tr(QStringLiteral("FICHIER"), QStringLiteral("FILE"))) +
               tr(QStringLiteral(
                      "Sans argument : les profils de log proposés pour les enregistrements, intégrés, "
                      "préparés par QEM et importés : {\"selected\", \"profiles\": [{\"id\", \"name\", "
                      "\"author\", \"source\" (builtin, shop, user), \"channels\"}]}.\n"
                      "import FICHIER : importe un fichier .qemprofile (ou .json) dans le dossier Profils "
                      "et le sélectionne, comme le bouton IMPORTER ; donne le profil importé. Un profil "
                      "illisible donne l'erreur sur la sortie d'erreur et le code de sortie 1.\n"),
                  QStringLiteral(
                      "Without argument: the log profiles offered for recordings, built in, prepared by QEM "
                      "and imported: {\"selected\", \"profiles\": [{\"id\", \"name\", \"author\", "
                      "\"source\" (builtin, shop, user), \"channels\"}]}.\n"
                      "import FILE: imports a .qemprofile (or .json) file into the Profils folder and "
                      "selects it, as the IMPORT button does; gives the imported profile. An unreadable "
                      "profile gives the error on standard error and exit code 1.\n")) +
               options + commonHelp();
    case DiagCommand::record:
        return usage +
               QStringLiteral("record [--port PORT | --demo] --seconds N [--profile ID] [--marker %1] "
                              "[--folder %2] [--lang fr|en]\n\n")
                   .arg(tr(QStringLiteral("TEXTE"), QStringLiteral("TEXT")),
                        tr(QStringLiteral("DOSSIER"), QStringLiteral("FOLDER"))) +
               tr(QStringLiteral(
                      "Se connecte et enregistre un trajet comme le bouton REC : codes défaut au début et à "
                      "la "
                      "fin, arrêt sur image, les voies du profil toutes les 100 ms. Le log va dans le "
                      "dossier Logs "
                      "du dossier de données, chiffré pour QEM quand la clé est installée ; donne sa fiche : "
                      "{\"path\", \"date\", \"profile\", \"durationS\", \"vin\", \"dtcCount\", "
                      "\"encrypted\", \"sent\"}. Ctrl+C arrête l'enregistrement plus tôt et garde le log. Si "
                      "la "
                      "liaison est perdue, le log est gardé et le code de sortie est 1. Si le log ne peut "
                      "pas être écrit, qem_diag demande sur l'entrée standard un autre dossier où "
                      "l'écrire ; sans réponse, il dit que l'enregistrement est perdu et sort avec le code "
                      "1.\n"),
                  QStringLiteral(
                      "Connects and records a drive as the REC button does: trouble codes at the start and "
                      "at the "
                      "end, freeze frame, the profile's channels every 100 ms. The log goes into the Logs "
                      "folder of "
                      "the data folder, encrypted for QEM when the key is installed; gives its entry: "
                      "{\"path\", "
                      "\"date\", \"profile\", \"durationS\", \"vin\", \"dtcCount\", \"encrypted\", "
                      "\"sent\"}. Ctrl+C ends the recording early and keeps the log. When the connection is "
                      "lost, "
                      "the log is kept and the exit code is 1. When the log cannot be written, qem_diag "
                      "asks on standard input for another folder to write it to; without an answer, it "
                      "says the recording is lost and exits with code 1.\n")) +
               options + connectionHelp() +
               tr(QStringLiteral("  --seconds N    durée de l'enregistrement en secondes\n"
                                 "  --profile ID   le profil à enregistrer (défaut : le profil choisi ; voir "
                                 "« qem_diag profiles »)\n"
                                 "  --marker TEXTE place un marqueur avec ce texte à mi-parcours\n"
                                 "  --folder DOSSIER écrit le log dans ce dossier au lieu de Logs\n"),
                  QStringLiteral("  --seconds N    how long to record, in seconds\n"
                                 "  --profile ID   the profile to record (default: the selected one; see "
                                 "“qem_diag profiles”)\n"
                                 "  --marker TEXT  places a marker with this text halfway\n"
                                 "  --folder FOLDER writes the log into this folder instead of Logs\n")) +
               commonHelp();
    case DiagCommand::logs:
        return usage + QStringLiteral("logs [--lang fr|en]\n\n") +
               tr(QStringLiteral("Les logs du dossier Logs, les plus récents d'abord : {\"folder\", \"key\" "
                                 "(identifiant "
                                 "de la clé QEM installée, ou null : les logs ne sont alors pas chiffrés), "
                                 "\"logs\": [{\"path\", \"date\", \"profile\", \"durationS\", \"vin\", "
                                 "\"dtcCount\", \"encrypted\", \"sent\"}]}.\n"),
                  QStringLiteral(
                      "The logs of the Logs folder, newest first: {\"folder\", \"key\" (the identifier "
                      "of the installed QEM key, or null: logs are then not encrypted), \"logs\": "
                      "[{\"path\", \"date\", \"profile\", \"durationS\", \"vin\", \"dtcCount\", "
                      "\"encrypted\", \"sent\"}]}.\n")) +
               options + commonHelp();
    case DiagCommand::inbox:
        return usage +
               tr(QStringLiteral(
                      "inbox [--status nouveau|vu|répondu] [--download ID --out DOSSIER] "
                      "[--lang fr|en]\n\n"
                      "Les rapports reçus des clients, les plus récents d'abord (compte de l'équipe "
                      "QEM connecté avec « qem_diag account login ») : {\"reports\": [{\"id\", "
                      "\"date\", \"customer\", \"email\", \"vin\", \"vehicle\", \"message\", "
                      "\"status\", \"summary\", \"downloaded\"}], \"new\"}. Avec --download, "
                      "télécharge le log du rapport dans Reçus (ou reprend celui déjà reçu), en copie "
                      "dans DOSSIER sans rien écraser, passe le rapport à « vu » et écrit {\"id\", "
                      "\"log\", \"copy\"}.\n"),
                  QStringLiteral(
                      "inbox [--status nouveau|vu|répondu] [--download ID --out FOLDER] "
                      "[--lang fr|en]\n\n"
                      "The reports received from customers, newest first (a QEM staff account signed "
                      "in with “qem_diag account login”): {\"reports\": [{\"id\", \"date\", "
                      "\"customer\", \"email\", \"vin\", \"vehicle\", \"message\", \"status\", "
                      "\"summary\", \"downloaded\"}], \"new\"}. With --download, downloads the "
                      "report's log into Reçus (or takes the one already received), copies it into "
                      "FOLDER without overwriting anything, marks the report “vu” and writes {\"id\", "
                      "\"log\", \"copy\"}.\n")) +
               commonHelp();
    case DiagCommand::send:
        return usage +
               QStringLiteral("send LOG [--message %1] [--lang fr|en]\n\n")
                   .arg(tr(QStringLiteral("TEXTE"), QStringLiteral("TEXT"))) +
               tr(QStringLiteral(
                      "Envoie un log enregistré à QEM comme le bouton « ENVOYER À QEM » : LOG est son "
                      "chemin (tel que « qem_diag logs » l'écrit) ou son nom dans le dossier Logs. Avec un "
                      "compte QEM connecté, le log est déposé sur le serveur et annoncé avec la description "
                      "; "
                      "sinon, ou si cela échoue, il est confié à la messagerie, fichier joint quand elle le "
                      "permet, sinon un mail est ouvert et le fichier montré dans son dossier.\n"
                      "Écrit {\"result\": \"cloud\", \"attached\" ou \"manual\", \"log\", \"sent\" (le log "
                      "est marqué envoyé), \"directError\" (pourquoi l'envoi direct a échoué, ou null)}. "
                      "Code "
                      "de sortie 1 pour \"manual\" (le fichier reste à joindre à la main) ou un log "
                      "introuvable.\n"),
                  QStringLiteral(
                      "Sends a saved log to QEM as the “SEND TO QEM” button does: LOG is its path (as "
                      "“qem_diag logs” writes it) or its name in the Logs folder. With a QEM account signed "
                      "in, the log is uploaded to the server and announced with the description; otherwise, "
                      "or when that fails, it is handed to the mail program, attached when it can take "
                      "files, else a mail is opened and the file shown in its folder.\n"
                      "Writes {\"result\": \"cloud\", \"attached\" or \"manual\", \"log\", \"sent\" (the "
                      "log is marked sent), \"directError\" (why the direct sending failed, or null)}. Exit "
                      "code 1 for \"manual\" (the file is left to attach by hand) or a log not found.\n")) +
               options +
               tr(QStringLiteral("  --message TEXTE  la description du problème (envoyée avec un compte "
                                 "connecté)\n"),
                  QStringLiteral("  --message TEXT   the description of the problem (sent with an account "
                                 "signed in)\n")) +
               commonHelp();
    case DiagCommand::vehicle:
        return usage + QStringLiteral("vehicle VIN [--recalls] [--shop] [--lang fr|en]\n\n") +
               tr(QStringLiteral(
                      "Décode le VIN avec le service vPIC de la NHTSA, comme « Détails du véhicule » : "
                      "{\"vin\", \"title\", \"note\" (remarque vPIC ou null), \"fields\": [{\"variable\", "
                      "\"label\", \"value\"}], \"record\" (toutes les valeurs connues)}. La fiche est gardée "
                      "dans le dossier Vehicules du dossier de données et relue ensuite sans connexion. Un "
                      "VIN "
                      "absent de la base donne \"title\" null et le code de sortie 1 ; sans connexion ni "
                      "fiche "
                      "gardée, le code de sortie est 1.\n"),
                  QStringLiteral(
                      "Decodes the VIN with NHTSA's vPIC service, as “Vehicle details” does: {\"vin\", "
                      "\"title\", \"note\" (vPIC remark or null), \"fields\": [{\"variable\", \"label\", "
                      "\"value\"}], \"record\" (every known value)}. The record is kept in the Vehicules "
                      "folder of the data folder and read from there afterwards, with no connection needed. "
                      "A "
                      "VIN that is not in the database gives \"title\" null and exit code 1; with no "
                      "connection and no record kept, the exit code is 1.\n")) +
               options +
               tr(QStringLiteral(
                      "  --recalls      ajoute \"recalls\" et \"bulletins\" : les rappels de sécurité et "
                      "les bulletins techniques\n"
                      "                 de la marque, du modèle et de l'année, gardés 7 jours\n"),
                  QStringLiteral(
                      "  --recalls      adds \"recalls\" and \"bulletins\": the safety recalls and "
                      "technical bulletins\n"
                      "                 of the make, model and year, kept for 7 days\n")) +
               tr(QStringLiteral(
                      "  --shop         ajoute \"shop\" : {\"tuned\"} et, pour une voiture préparée par QEM, "
                      "\"label\",\n"
                      "                 \"tune\", \"mode\", \"owner\", \"tunedAt\" (compte connecté, même "
                      "pour un VIN\n"
                      "                 absent de la base américaine)\n"),
                  QStringLiteral(
                      "  --shop         adds \"shop\": {\"tuned\"} and, for a car QEM tuned, \"label\",\n"
                      "                 \"tune\", \"mode\", \"owner\", \"tunedAt\" (signed-in account, "
                      "even for a VIN\n"
                      "                 that is not in the US database)\n")) +
               commonHelp();
    case DiagCommand::account:
        return usage +
               QStringLiteral("account login --email %1 --password-stdin | account status | account logout "
                              "[--lang fr|en]\n\n")
                   .arg(tr(QStringLiteral("ADRESSE"), QStringLiteral("ADDRESS"))) +
               tr(QStringLiteral(
                      "login : se connecte au compte QEM ; le mot de passe est la première ligne de l'entrée "
                      "standard (jamais sur la ligne de commande). La session reste ouverte pour l'appli.\n"
                      "status : {\"configured\", \"signedIn\", \"email\", \"name\", \"staff\"} ; "
                      "aucun jeton n'est jamais écrit.\n"
                      "logout : se déconnecte et oublie la session sur cet ordinateur.\n"
                      "Un échec (mot de passe incorrect, pas de connexion…) donne son message sur la sortie "
                      "d'erreur et le code de sortie 1.\n"),
                  QStringLiteral(
                      "login: signs in to the QEM account; the password is the first line of standard input "
                      "(never on the command line). The session stays open for the program.\n"
                      "status: {\"configured\", \"signedIn\", \"email\", \"name\", \"staff\"}; no "
                      "token is ever written.\n"
                      "logout: signs out and forgets the session on this computer.\n"
                      "A failure (wrong password, no connection…) gives its message on standard error and "
                      "exit code 1.\n")) +
               options +
               tr(QStringLiteral(
                      "  --email ADRESSE      login : l'adresse e-mail du compte\n"
                      "  --password-stdin     login : lit le mot de passe sur l'entrée standard\n"),
                  QStringLiteral("  --email ADDRESS      login: the account's e-mail address\n"
                                 "  --password-stdin     login: reads the password from standard input\n")) +
               commonHelp();
    }
    return globalHelp();
}

bool isLanguage(const QString& code) {
    return code == QLatin1String("fr") || code == QLatin1String("en");
}

// --lang is found first: every later text is chosen in it.
std::optional<QString> languageArgument(const QStringList& arguments) {
    std::optional<QString> language;
    for (qsizetype i = 0; i < arguments.size() && arguments[i] != QLatin1String("--"); ++i) {
        if (arguments[i] == QLatin1String("--lang") && i + 1 < arguments.size())
            language = arguments[i + 1];
        else if (arguments[i].startsWith(QLatin1String("--lang=")))
            language = arguments[i].mid(7);
    }
    return language;
}

QString extraArgument(const QString& word) {
    return tr(QStringLiteral("argument en trop : %1"), QStringLiteral("unexpected argument: %1")).arg(word);
}

// One reply byte: one or two hexadecimal digits.
std::optional<char> hexByte(const QString& text) {
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    const bool digitsOnly = std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
    if (!ok || !digitsOnly || text.size() > 2)
        return std::nullopt;
    return char(value);
}

// The command's own arguments, after its name.
std::optional<QString> applyWords(DiagOptions& options, const QStringList& words) {
    switch (options.command) {
    case DiagCommand::formula:
        if (words.isEmpty())
            return tr(QStringLiteral("formule manquante"), QStringLiteral("missing formula"));
        options.formula = words.first();
        for (const QString& word : words.mid(1)) {
            const std::optional<char> byte = hexByte(word);
            if (!byte)
                return tr(QStringLiteral("octet hexadécimal attendu (00 à FF), pas « %1 »"),
                          QStringLiteral("a hexadecimal byte (00 to FF) is expected, not “%1”"))
                    .arg(word);
            options.replyBytes.append(*byte);
        }
        return std::nullopt;
    case DiagCommand::profiles:
        if (words.isEmpty())
            return std::nullopt;
        if (words.first() != QLatin1String("import"))
            return extraArgument(words.first());
        if (words.size() < 2)
            return tr(QStringLiteral("profiles import : fichier manquant"),
                      QStringLiteral("profiles import: missing file"));
        if (words.size() > 2)
            return extraArgument(words.at(2));
        options.importFile = words.at(1);
        return std::nullopt;
    case DiagCommand::vehicle: {
        if (words.isEmpty())
            return tr(QStringLiteral("VIN manquant"), QStringLiteral("missing VIN"));
        if (words.size() > 1)
            return extraArgument(words.at(1));
        // Typed by a person: spaces around it and lower case are forgiven.
        const QString vin = words.first().trimmed().toUpper();
        // It also names the record file: nothing else may reach the address or the folder.
        if (!isRecordableVin(vin))
            return tr(QStringLiteral("VIN de 17 caractères (chiffres et lettres) attendu, pas « %1 »"),
                      QStringLiteral("a 17-character VIN (digits and letters) is expected, not “%1”"))
                .arg(words.first());
        options.vin = vin;
        return std::nullopt;
    }
    case DiagCommand::send:
        if (words.isEmpty())
            return tr(QStringLiteral("log manquant"), QStringLiteral("missing log"));
        if (words.size() > 1)
            return extraArgument(words.at(1));
        options.logFile = words.first();
        return std::nullopt;
    case DiagCommand::account:
        if (words.isEmpty())
            return tr(QStringLiteral("account : login, status ou logout attendu"),
                      QStringLiteral("account: login, status or logout expected"));
        if (words.first() == QLatin1String("login"))
            options.accountAction = AccountAction::login;
        else if (words.first() == QLatin1String("status"))
            options.accountAction = AccountAction::status;
        else if (words.first() == QLatin1String("logout"))
            options.accountAction = AccountAction::logout;
        else
            return extraArgument(words.first());
        if (words.size() > 1)
            return extraArgument(words.at(1));
        return std::nullopt;
    default:
        if (!words.isEmpty())
            return extraArgument(words.first());
        return std::nullopt;
    }
}

ParsedCommandLine usageError(const QString& text) {
    return ParsedCommandLine{std::nullopt, QString(), text};
}

struct GivenOption {
    const OptionDef* def;
    QString text; // as typed, for messages
    QString value;
};

std::optional<QString> applyOption(DiagOptions& options, const GivenOption& given) {
    const QString name = QLatin1String(given.def->name);
    if (!given.def->appliesTo(options.command))
        return tr(QStringLiteral("l'option --%1 ne s'applique pas à la commande %2"),
                  QStringLiteral("option --%1 does not apply to the %2 command"))
            .arg(name, commandName(options.command));
    if (name == QLatin1String("port")) {
        if (given.value.trimmed().isEmpty())
            return tr(QStringLiteral("--port : nom de port vide"), QStringLiteral("--port: empty port name"));
        options.port = given.value;
    } else if (name == QLatin1String("demo")) {
        options.demo = true;
    } else if (name == QLatin1String("yes")) {
        options.yes = true;
    } else if (name == QLatin1String("recalls")) {
        options.recalls = true;
    } else if (name == QLatin1String("shop")) {
        options.shop = true;
    } else if (name == QLatin1String("profile")) {
        if (given.value.trimmed().isEmpty())
            return tr(QStringLiteral("--profile : identifiant vide"), QStringLiteral("--profile: empty id"));
        options.profileId = given.value;
    } else if (name == QLatin1String("email")) {
        if (given.value.trimmed().isEmpty())
            return tr(QStringLiteral("--email : adresse vide"), QStringLiteral("--email: empty address"));
        options.email = given.value.trimmed();
    } else if (name == QLatin1String("password-stdin")) {
        options.passwordStdin = true;
    } else if (name == QLatin1String("message")) {
        options.message = given.value.trimmed();
    } else if (name == QLatin1String("status")) {
        const QString status = given.value.trimmed();
        if (status != u"nouveau" && status != u"vu" && status != u"répondu")
            return tr(QStringLiteral("--status : nouveau, vu ou répondu attendu, pas « %1 »"),
                      QStringLiteral("--status: nouveau, vu or répondu is expected, not “%1”"))
                .arg(given.value);
        options.inboxStatus = status;
    } else if (name == QLatin1String("download")) {
        bool ok = false;
        const qint64 id = given.value.trimmed().toLongLong(&ok);
        if (!ok || id <= 0)
            return tr(QStringLiteral("--download : numéro de rapport attendu, pas « %1 »"),
                      QStringLiteral("--download: a report number is expected, not “%1”"))
                .arg(given.value);
        options.downloadId = id;
    } else if (name == QLatin1String("out")) {
        if (given.value.trimmed().isEmpty())
            return tr(QStringLiteral("--out : dossier vide"), QStringLiteral("--out: empty folder"));
        options.outFolder = given.value;
    } else if (name == QLatin1String("marker")) {
        options.marker = given.value;
    } else if (name == QLatin1String("folder")) {
        if (given.value.trimmed().isEmpty())
            return tr(QStringLiteral("--folder : dossier vide"), QStringLiteral("--folder: empty folder"));
        options.folder = given.value;
    } else if (name == QLatin1String("seconds")) {
        bool ok = false;
        const double seconds = given.value.toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds <= 0)
            return tr(QStringLiteral("--seconds : nombre de secondes positif attendu, pas « %1 »"),
                      QStringLiteral("--seconds: a positive number of seconds is expected, not “%1”"))
                .arg(given.value);
        options.seconds = seconds;
    } else if (name == QLatin1String("replay")) {
        if (given.value.trimmed().isEmpty())
            return tr(QStringLiteral("--replay : fichier de log vide"),
                      QStringLiteral("--replay: empty log file"));
        options.replayLog = given.value;
    } else if (name == QLatin1String("key")) {
        if (given.value.trimmed().isEmpty())
            return tr(QStringLiteral("--key : fichier de clé vide"), QStringLiteral("--key: empty key file"));
        options.keyFile = given.value;
    } else if (name == QLatin1String("speed")) {
        bool ok = false;
        const double speed = given.value.toDouble(&ok);
        if (!ok || !(speed == 0 || (speed >= 0.25 && speed <= 8)))
            return tr(QStringLiteral("--speed : 0 (au plus vite) ou de 0,25 à 8 attendu, pas « %1 »"),
                      QStringLiteral("--speed: 0 (as fast as possible) or 0.25 to 8 is expected, not “%1”"))
                .arg(given.value);
        options.replaySpeed = speed;
    } else if (name == QLatin1String("signals")) {
        options.signalFilter.clear();
        for (const QString& part : given.value.split(u',')) {
            const std::optional<Sig> sig = sigFromName(part.trimmed());
            if (!sig)
                return tr(QStringLiteral("--signals : signal inconnu « %1 » (signaux : %2)"),
                          QStringLiteral("--signals: unknown signal “%1” (signals: %2)"))
                    .arg(part.trimmed(), signalNames());
            if (!options.signalFilter.contains(*sig))
                options.signalFilter << *sig;
        }
    }
    return std::nullopt;
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList& arguments,
                                   const std::function<QString()>& storedLanguage) {
    const std::optional<QString> chosen = languageArgument(arguments);
    const QString stored = chosen ? QString() : storedLanguage();
    // The stored setting may be "auto": anything but English is French.
    const QString language =
        chosen ? *chosen : (stored == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("fr"));
    applyLanguage(isLanguage(language) ? language : QStringLiteral("fr"));
    if (!isLanguage(language))
        return usageError(tr(QStringLiteral("--lang : « %1 » n'est pas une langue (fr ou en)"),
                             QStringLiteral("--lang: “%1” is not a language (fr or en)"))
                              .arg(language));

    bool help = false;
    QStringList words;
    QList<GivenOption> given;
    bool onlyWords = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // After "--" everything is an argument, "-A*2" included.
        if (onlyWords) {
            words << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            onlyWords = true;
            continue;
        }
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            help = true;
            continue;
        }
        if (!argument.startsWith(u'-') || argument == QLatin1String("-")) {
            words << argument;
            continue;
        }
        const qsizetype equals = argument.indexOf(u'=');
        const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
        const OptionDef* def = argument.startsWith(QLatin1String("--")) ? optionNamed(name) : nullptr;
        if (!def)
            return usageError(tr(QStringLiteral("option inconnue : %1"), QStringLiteral("unknown option: %1"))
                                  .arg(argument.section(u'=', 0, 0)));
        QString value;
        if (equals >= 0) {
            if (!def->takesValue)
                return usageError(tr(QStringLiteral("l'option --%1 ne prend pas de valeur"),
                                     QStringLiteral("option --%1 takes no value"))
                                      .arg(name));
            value = argument.mid(equals + 1);
        } else if (def->takesValue) {
            if (i + 1 >= arguments.size())
                return usageError(tr(QStringLiteral("l'option --%1 attend une valeur"),
                                     QStringLiteral("option --%1 needs a value"))
                                      .arg(name));
            value = arguments[++i];
        }
        given.append({def, argument, value});
    }

    // "qem_diag help [COMMAND]" reads like "qem_diag [COMMAND] --help".
    if (!words.isEmpty() && words.first() == QLatin1String("help")) {
        words.removeFirst();
        help = true;
    }
    if (words.isEmpty()) {
        if (help)
            return ParsedCommandLine{std::nullopt, globalHelp(), QString()};
        return usageError(tr(QStringLiteral("commande manquante"), QStringLiteral("missing command")));
    }
    const std::optional<DiagCommand> command = commandNamed(words.first());
    if (!command)
        return usageError(tr(QStringLiteral("commande inconnue : %1"), QStringLiteral("unknown command: %1"))
                              .arg(words.first()));
    DiagOptions options;
    options.command = *command;
    if (!help)
        if (const std::optional<QString> error = applyWords(options, words.mid(1)))
            return usageError(*error);
    options.language = language;
    for (const GivenOption& option : given)
        if (const std::optional<QString> error = applyOption(options, option))
            return usageError(*error);
    if (options.port && options.demo)
        return usageError(tr(QStringLiteral("--port et --demo s'excluent"),
                             QStringLiteral("--port and --demo cannot be used together")));
    if (options.replayLog && (options.port || options.demo))
        return usageError(
            tr(QStringLiteral("--replay rejoue un trajet enregistré : ni --port ni --demo avec"),
               QStringLiteral("--replay plays a recorded drive: neither --port nor --demo with it")));
    if (!options.replayLog && (options.keyFile || options.replaySpeed != 1))
        return usageError(tr(QStringLiteral("--key et --speed ne servent qu'avec --replay"),
                             QStringLiteral("--key and --speed only go with --replay")));
    if (!help && options.command == DiagCommand::record && !options.seconds)
        return usageError(tr(QStringLiteral("record : --seconds N est nécessaire"),
                             QStringLiteral("record: --seconds N is required")));
    if (help)
        return ParsedCommandLine{std::nullopt, commandHelp(*command), QString()};
    if (options.command == DiagCommand::inbox &&
        options.downloadId.has_value() == options.outFolder.isEmpty())
        return usageError(tr(QStringLiteral("inbox : --download ID et --out DOSSIER vont ensemble"),
                             QStringLiteral("inbox: --download ID and --out FOLDER go together")));
    if (options.command == DiagCommand::account) {
        const bool login = options.accountAction == AccountAction::login;
        if (login && (!options.email || !options.passwordStdin))
            return usageError(
                tr(QStringLiteral("account login : --email ADRESSE et --password-stdin sont nécessaires"),
                   QStringLiteral("account login: --email ADDRESS and --password-stdin are required")));
        if (!login && (options.email || options.passwordStdin))
            return usageError(tr(QStringLiteral("--email et --password-stdin ne servent qu'à account login"),
                                 QStringLiteral("--email and --password-stdin only go with account login")));
    }
    return ParsedCommandLine{options, QString(), QString()};
}
