/*
 * Decodes small inline JSON documents into profiles and compares the resulting fields, the exact
 * refusal text or the re-encoded JSON with what is expected. Cases with many variants are table
 * driven: a slot ending in _data fills the rows, and Qt Test runs the slot of the same name once
 * per row. The expected messages depend on the current language, which is shared state, so it is
 * set back to French before each run. The later tests turn to the built-in profiles, the check
 * against the connected vehicle, and the recording object that hands the poll loop its custom
 * channels.
 */
#include "core/texts.h"
#include "diagnostics/signal_table.h"
#include "recording/formula.h"
#include "recording/log_profile.h"
#include "recording/profile_recording.h"
#include "test_main.h"

#include <limits>

namespace {

// A profile file with one custom channel whose members are `channel` (JSON
// members, without braces) and the top-level members `extra`.
QByteArray profileWith(const QByteArray& channel, const QByteArray& extra = {}) {
    // A comma is added only in front of a non-empty argument, since JSON allows no trailing comma.
    // With "ecu": "7E0;" as channel, the custom entry becomes {"id": "c", "did": "115C", "ecu":
    // "7E0;"}. The did is already written, so callers must not pass a second one.
    return "{\"id\": \"mine\", \"name\": \"Mine\", \"custom\": [{\"id\": \"c\", \"did\": \"115C\"" +
           (channel.isEmpty() ? QByteArray() : ", " + channel) + "}]" +
           (extra.isEmpty() ? QByteArray() : ", " + extra) + "}";
}

// Turns a refusal into its message so that it can be compared as text. Content that decodes gives
// a fixed sentence that matches no expected message, so the comparison fails legibly; an exception
// of another type is not caught and fails the test by itself.
QString refusal(const QByteArray& content) {
    try {
        decodeProfile(content);
    } catch (const ProfileError& e) {
        return e.message();
    }
    return QStringLiteral("(no failure)");
}

} // namespace

// Profile files read defensively, written back in their canonical form, the
// built-in profiles, and what a recording of a profile tells the poll loop.
class TestLogProfiles : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and before each data row, so a test that
    // switches to English need not restore French.
    void init() { applyLanguage(QStringLiteral("fr")); }

    void missingOptionalMembersTakeTheirDefaults() {
        // Holds just what decoding insists on: id and name for the profile, id and did for the
        // custom channel. Each other value checked below is therefore a default.
        const LogProfile p = decodeProfile(QByteArray(R"({"id": "x", "name": "X",)"
                                                      R"("custom": [{"id": "c", "did": "115c"}]})"));
        QCOMPARE(p.id, QStringLiteral("x"));
        QCOMPARE(p.name, QStringLiteral("X"));
        QCOMPARE(p.description, QString());
        QCOMPARE(p.author, QStringLiteral("QEM Zezidevevav"));
        // Without a vin the optional has no value, which is distinct from holding an empty text;
        // the vehicle check treats such a profile as fit for any vehicle.
        QCOMPARE(p.vin, std::nullopt);
        // Defining a custom channel does not list it: channels stays empty although custom has an
        // entry.
        QCOMPARE(p.channels, QStringList());
        QVERIFY(!p.builtIn);
        QCOMPARE(p.custom.size(), 1);
        const Channel& c = p.custom.first();
        // A channel without a label shows its own id.
        QCOMPARE(c.label, QStringLiteral("c"));
        QCOMPARE(c.unit, QString());
        QCOMPARE(c.ecu, QStringLiteral("7E0"));
        // The did is hexadecimal text in either case, so 115c reads as 0x115C.
        QCOMPARE(c.did, quint16(0x115C));
        QCOMPARE(c.formula, QStringLiteral("A"));
        QCOMPARE(c.min, 0.0);
        QCOMPARE(c.max, 100.0);
        QCOMPARE(c.decimals, 1);
    }

    void wrongTypesOnOptionalMembersTakeTheirDefaults() {
        // Values of the wrong type are not converted: "1" does not become the number 1 for min,
        // nor true the number 1 for max. The null ecu and formula count as absent and take their
        // defaults too.
        const LogProfile p = decodeProfile(QByteArray(
            R"({"id": "x", "name": "X", "description": 5,)"
            R"("author": [], "vin": 12, "channels": "rpm", "format": "two",)"
            R"("custom": [{"id": "c", "did": "1", "label": 3, "unit": {}, "min": "1", "max": true,)"
            R"("decimals": "2", "ecu": null, "formula": null}]})"));
        QCOMPARE(p.description, QString());
        QCOMPARE(p.author, QStringLiteral("QEM Zezidevevav"));
        QCOMPARE(p.vin, std::nullopt);
        // A lone text is not taken as a list of one channel; the whole member is dropped.
        QCOMPARE(p.channels, QStringList());
        const Channel& c = p.custom.first();
        QCOMPARE(c.label, QStringLiteral("c"));
        QCOMPARE(c.unit, QString());
        QCOMPARE(c.min, 0.0);
        QCOMPARE(c.max, 100.0);
        QCOMPARE(c.decimals, 1);
        QCOMPARE(c.ecu, QStringLiteral("7E0"));
        QCOMPARE(c.formula, QStringLiteral("A"));
        // "custom" of the wrong type is no custom channel at all.
        QCOMPARE(
            decodeProfile(QByteArray(R"({"id": "x", "name": "X", "custom": {"id": "c"}})")).custom.size(), 0);
    }

    void membersAreReadAndNormalised() {
        const LogProfile p = decodeProfile(QByteArray(
            R"({"format": 1, "id": "qem-12_a.b", "name": "Boost",)"
            R"("description": "d", "author": "Atelier", "vin": "  1g1zc5eu7cf214386 ",)"
            R"("channels": ["rpm", 5, true, null, 1.5],)"
            R"("custom": [{"id": "boost", "label": "Pression", "unit": "kPa", "ecu": "7e0", "did": "f",)"
            R"("formula": "A*2", "min": -10.5, "max": 250, "decimals": 2}]})"));
        QCOMPARE(p.id, QStringLiteral("qem-12_a.b"));
        QCOMPARE(p.description, QStringLiteral("d"));
        QCOMPARE(p.author, QStringLiteral("Atelier"));
        // Surrounding spaces are removed and letters put in upper case, so that the VIN can later
        // be compared with the vehicle's.
        QCOMPARE(p.vin, std::optional(QStringLiteral("1G1ZC5EU7CF214386")));
        // Numbers, booleans and null in the list are kept as their JSON text, in place, rather
        // than dropped or refused. Nested lists are refused, as a row of unreadableFilesSayWhy
        // shows.
        QCOMPARE(p.channels, (QStringList{"rpm", "5", "true", "null", "1.5"}));
        const Channel& c = p.custom.first();
        QCOMPARE(c.label, QStringLiteral("Pression"));
        QCOMPARE(c.unit, QStringLiteral("kPa"));
        QCOMPARE(c.ecu, QStringLiteral("7E0"));
        QCOMPARE(c.did, quint16(0x000F));
        QCOMPARE(c.formula, QStringLiteral("A*2"));
        QCOMPARE(c.min, -10.5);
        QCOMPARE(c.max, 250.0);
        QCOMPARE(c.decimals, 2);
        // A vin made of spaces is empty once trimmed and counts as none, so it does not tie the
        // profile to a vehicle.
        QCOMPARE(decodeProfile(profileWith({}, R"("vin": "   ")")).vin, std::nullopt);
    }

    void decimalsAreTruncatedAndClamped_data() {
        // The number is cut towards zero, not rounded, then held within 0 to 10: 2.9 gives 2, -3
        // gives 0 and 11 gives 10.
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("decimals");
        QTest::newRow("fraction truncated") << QByteArray("2.9") << 2;
        QTest::newRow("negative") << QByteArray("-3") << 0;
        QTest::newRow("above ten") << QByteArray("11") << 10;
        // Far outside the range of int. The limits have to be applied before the conversion,
        // because converting such a double to int is undefined behaviour in C++.
        QTest::newRow("huge double") << QByteArray("1e300") << 10;
        QTest::newRow("huge negative double") << QByteArray("-1e300") << 0;
        // The largest 64-bit unsigned value. Read as a signed number it would turn into -1 and be
        // clamped to 0 instead of 10.
        QTest::newRow("largest unsigned") << QByteArray("18446744073709551615") << 10;
        QTest::newRow("smallest signed") << QByteArray("-9223372036854775808") << 0;
    }

    void decimalsAreTruncatedAndClamped() {
        QFETCH(QByteArray, value);
        QFETCH(int, decimals);
        // The value is inserted without quotes, so decoding sees a JSON number rather than a text.
        QCOMPARE(decodeProfile(profileWith("\"decimals\": " + value)).custom.first().decimals, decimals);
    }

    void headersAndIdentifiersThatAreAccepted_data() {
        // Headers of 3, 6 and 8 hexadecimal digits are accepted and come back in upper case, and
        // the did rows include both ends of its range, 0 and FFFF.
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<QString>("ecu");
        QTest::addColumn<int>("did");
        QTest::newRow("11-bit header, lower case")
            << QByteArray(R"("ecu": "7e2", "did": "115c")") << "7E2" << 0x115C;
        QTest::newRow("3-byte header")
            << QByteArray(R"("ecu": "686af1", "did": "FFFF")") << "686AF1" << 0xFFFF;
        QTest::newRow("29-bit header") << QByteArray(R"("ecu": "18DA10F1", "did": "0")") << "18DA10F1" << 0;
        // The limit is on the value, not on the number of digits: eight digits pass because they
        // amount to 0x115C. With no ecu in the row, the default 7E0 applies.
        QTest::newRow("leading zeros in the did") << QByteArray(R"("did": "0000115C")") << "7E0" << 0x115C;
    }

    void headersAndIdentifiersThatAreAccepted() {
        QFETCH(QByteArray, members);
        QFETCH(QString, ecu);
        QFETCH(int, did);
        // The rows bring their own did, so the document is assembled here; profileWith would
        // already have written one.
        const QByteArray content = R"({"id": "x", "name": "X", "custom": [{"id": "c", )" + members + "}]}";
        const Channel c = decodeProfile(content).custom.first();
        QCOMPARE(c.ecu, ecu);
        QCOMPARE(int(c.did), did);
    }

    void unreadableFilesSayWhy_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // Wraps the members in an otherwise valid profile, so that they alone cause the refusal.
        // The channel id is c, which is why the messages start with that name.
        const auto channel = [](const QByteArray& members) {
            return R"({"id": "x", "name": "X", "custom": [{"id": "c", )" + members + "}]}";
        };
        // Cut off in the middle of a member, so parsing itself fails before any member is looked
        // at.
        QTest::newRow("not JSON") << QByteArray("{\"id\": ") << "ce n'est pas du JSON valide";
        QTest::newRow("not an object") << QByteArray(R"(["id"])") << "un objet JSON est attendu";
        QTest::newRow("no id") << QByteArray(R"({"name": "X"})") << "« id » manquant ou n'est pas un texte";
        QTest::newRow("id not a text")
            << QByteArray(R"({"id": 7, "name": "X"})") << "« id » manquant ou n'est pas un texte";
        QTest::newRow("no name") << QByteArray(R"({"id": "x"})") << "« name » manquant ou n'est pas un texte";
        QTest::newRow("name null") << QByteArray(R"({"id": "x", "name": null})")
                                   << "« name » manquant ou n'est pas un texte";
        // The %1 is replaced in each row by the id as the message quotes it.
        const char* refusedId =
            "identifiant « %1 » refusé : 1 à 100 lettres, chiffres, points, tirets ou soulignés";
        // These texts are placed inside a JSON string, so their backslashes are JSON escapes: the
        // C++ literal a\\\\b is a\\b in the document and a\b once decoded. The message quotes the
        // decoded id, so the expected text gets it by parsing the same literal alone.
        for (const char* id : {"../evil", "a/b", "a\\\\b", "", ".", "..", "a b", "é", "x\\r"})
            QTest::newRow(qPrintable(QStringLiteral("id %1").arg(QLatin1String(id))))
                << ("{\"id\": \"" + QByteArray(id) + "\", \"name\": \"X\"}")
                << QString::fromUtf8(refusedId).arg(QString::fromStdString(
                       nlohmann::json::parse('"' + std::string(id) + '"').get<std::string>()));
        // One character over the limit. The message does not repeat a long id in full but cuts it
        // to its first 40 characters and an ellipsis.
        QTest::newRow("id of 101 characters")
            << ("{\"id\": \"" + QByteArray(101, 'a') + "\", \"name\": \"X\"}")
            << QString::fromUtf8(refusedId).arg(QString(40, u'a') + QStringLiteral("…"));
        QTest::newRow("did missing") << channel(R"("ecu": "7E0")")
                                     << "voie « c » : « did » manquant ou n'est pas un texte";
        QTest::newRow("did a number")
            << channel(R"("did": 4444)") << "voie « c » : « did » manquant ou n'est pas un texte";
        const char* refusedDid =
            "voie « c » : « did » doit être un identifiant hexadécimal de 0000 à FFFF, pas « %1 »";
        // 10000 is 65536, one above the largest 16-bit identifier. The signs, the 0x prefix and
        // the trailing space are forms that general number parsers often accept, so the digits
        // have to be checked as text as well.
        for (const char* did : {"10000", "1FFFF", "-1", "+1", "0x12", "", "12 ", "G1"})
            QTest::newRow(qPrintable(QStringLiteral("did %1").arg(QLatin1String(did))))
                << channel("\"did\": \"" + QByteArray(did) + '"')
                << QString::fromUtf8(refusedDid).arg(QLatin1String(did));
        const char* refusedEcu =
            "voie « c » : « ecu » doit avoir 3, 6 ou 8 chiffres hexadécimaux, pas « %1 »";
        // In this raw string \r is a JSON escape, so the decoded ecu holds a real carriage return.
        // ELM327 adapters take that as the end of a command, and the rest would then be read as a
        // command of its own. The message quotes the value with the carriage return in it.
        QTest::newRow("ecu with a command after a line end")
            << channel(R"("did": "1", "ecu": "7E0\rATZ")")
            << QString::fromUtf8(refusedEcu).arg(QStringLiteral("7E0\rATZ"));
        // Lengths of 2, 4, 0 and 9, and one text of the right length that is not hexadecimal. The
        // trailing space in "7E0 " counts as a character: unlike the vin, the ecu is not trimmed.
        for (const char* ecu : {"7E", "7E00", "7E0 ", "ATZ", "", "18DA10F1F"})
            QTest::newRow(qPrintable(QStringLiteral("ecu %1").arg(QLatin1String(ecu))))
                << channel("\"did\": \"1\", \"ecu\": \"" + QByteArray(ecu) + '"')
                << QString::fromUtf8(refusedEcu).arg(QLatin1String(ecu));
        // An ecu or formula of the wrong type is refused, whereas a label or unit of the wrong
        // type falls back to its default. Falling back here would read another module or compute
        // another value than the author of the profile wrote.
        QTest::newRow("ecu a number")
            << channel(R"("did": "1", "ecu": 2016)") << "voie « c » : « ecu » n'est pas un texte";
        QTest::newRow("formula a number")
            << channel(R"("did": "1", "formula": 2)") << "voie « c » : « formula » n'est pas un texte";
        // Positions in messages count from 1, so the entry at index 1 is reported as n° 2. One bad
        // entry refuses the whole profile, even though the first channel is valid.
        QTest::newRow("custom channel not an object")
            << QByteArray(R"({"id": "x", "name": "X", "custom": [{"id": "c", "did": "1"}, 3]})")
            << "« custom » n° 2 n'est pas un objet";
        // With no id to name the channel by, the message gives its position instead.
        QTest::newRow("custom channel without id")
            << QByteArray(R"({"id": "x", "name": "X", "custom": [{"did": "1"}]})")
            << "« custom » n° 1 : « id » manquant ou n'est pas un texte";
        QTest::newRow("channel id that is a list")
            << QByteArray(R"({"id": "x", "name": "X", "channels": ["rpm", ["eth"]]})")
            << "« channels » n° 2 n'est pas un identifiant de voie";
        // Balanced, hence valid JSON. It sits in description, where a wrong type would only bring
        // the default, so the depth is the sole ground for refusal.
        QTest::newRow("nested ten thousand deep") << (R"({"id": "x", "name": "X", "description": )" +
                                                      QByteArray(10000, '[') + QByteArray(10000, ']') + "}")
                                                  << "JSON trop imbriqué";
        // The run of letters alone is as long as the limit, so the members around it take the
        // content over it.
        QTest::newRow("larger than a profile can be")
            << ("{\"id\": \"x\", \"name\": \"X\", \"description\": \"" +
                QByteArray(kMaxProfileFileSize, 'a') + "\"}")
            << "fichier trop volumineux";
    }

    void unreadableFilesSayWhy() {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        // Compares the whole sentence, so a change of wording or punctuation in a message has to
        // be made in the table too.
        QCOMPARE(refusal(content), message);
    }

    void refusalsFollowTheLanguage() {
        // Has to come before the decoding below, since the message is expected in the language
        // current at that time.
        applyLanguage(QStringLiteral("en"));
        // The did written by profileWith is valid, so the semicolon in the ecu is the only thing
        // to refuse.
        QCOMPARE(refusal(profileWith(R"("ecu": "7E0;")")),
                 QStringLiteral("channel “c”: “ecu” must be 3, 6 or 8 hexadecimal digits, not “7E0;”"));
        QCOMPARE(refusal(R"({"id": "a/b", "name": "X"})"),
                 QStringLiteral("id “a/b” refused: 1 to 100 letters, digits, dots, hyphens or underscores"));
    }

    void plainIdsAreFileNames_data() {
        // The same rule as for ids in a profile: 1 to 100 letters, digits, dots, hyphens or
        // underscores, but not the two directory names "." and "..". The 100 and 101 character
        // rows fix the upper limit from both sides.
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("plain");
        QTest::newRow("letters, digits, dot, dash, underscore") << "qem-12_v2.0" << true;
        QTest::newRow("one character") << "a" << true;
        QTest::newRow("100 characters") << QString(100, u'z') << true;
        // A leading dot is accepted; dots are refused only where they make up the whole name "."
        // or "..".
        QTest::newRow("hidden-file name") << ".x" << true;
        QTest::newRow("101 characters") << QString(101, u'z') << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("drive") << "C:x" << false;
        // In many pattern engines $ also matches just before a final line end. This row makes sure
        // that the id is checked up to its very last character.
        QTest::newRow("line end") << "a\n" << false;
    }

    void plainIdsAreFileNames() {
        QFETCH(QString, id);
        QFETCH(bool, plain);
        QCOMPARE(isPlainProfileId(id), plain);
    }

    void didAndEcuAreWrittenBackInCanonicalForm_data() {
        // Whatever the spelling read, the did is written as four upper-case digits: F becomes
        // 000F.
        QTest::addColumn<QByteArray>("members");
        QTest::addColumn<QString>("did");
        QTest::addColumn<QString>("ecu");
        QTest::newRow("lower-case did") << QByteArray(R"("did": "115c")") << "115C"
                                        << "7E0";
        QTest::newRow("one-digit did, zero-padded") << QByteArray(R"("did": "F", "ecu": "7e2")") << "000F"
                                                    << "7E2";
    }

    void didAndEcuAreWrittenBackInCanonicalForm() {
        QFETCH(QByteArray, members);
        QFETCH(QString, did);
        QFETCH(QString, ecu);
        // The members left out, such as description, label and max, must appear in the written
        // text with their defaults. The vin shows that its length is not checked: three characters
        // are kept and put in upper case.
        const QByteArray content =
            R"({"id": "x", "name": "X", "channels": ["c"], "vin": "vf1",)"
            R"("custom": [{"id": "c", "formula": "A*4.34", "min": -1.25, "decimals": 3, )" +
            members + "}]}";
        const LogProfile read = decodeProfile(content);
        // An ordered_json keeps its members in the order they were added, so comparing the dumped
        // text also checks that order.
        const ordered_json written = profileJson(read);
        QCOMPARE(
            QString::fromStdString(written.dump()),
            QStringLiteral(
                R"({"format":1,"id":"x","name":"X","description":"","author":"QEM Zezidevevav","vin":"VF1",)"
                R"("channels":["c"],"custom":[{"id":"c","label":"c","unit":"","ecu":"%1","did":"%2",)"
                R"("formula":"A*4.34","min":-1.25,"max":100.0,"decimals":3}]})")
                .arg(ecu, did));
        // Reading back what was written must give an equal profile, both from the JSON value
        // directly and from its bytes. A member added to the profile but not to the written form
        // would be lost here.
        QCOMPARE(decodeProfile(written), read);
        QCOMPARE(decodeProfile(jsonBytes(written)), read);
    }

    void builtInProfilesInListOrder() {
        const QList<LogProfile> profiles = builtInProfiles();
        QStringList ids;
        for (const LogProfile& p : profiles)
            ids << p.id;
        // The order is part of the check: other lines pick profiles by position, [1] for e85, [3]
        // for temp and [4] for full, and would test another profile if it changed.
        QCOMPARE(ids, (QStringList{"bilan", "e85", "misfire", "temp", "full"}));
        // For each id, the number of listed channels, custom ones included, then the ids of its
        // custom channels in their order.
        const QMap<QString, QPair<int, QStringList>> shape{
            {"bilan", {27, {"knock", "oil_press", "trans_temp"}}},
            {"e85", {15, {"knock"}}},
            {"misfire", {16, {"knock"}}},
            {"temp", {9, {"oil_press", "trans_temp"}}},
            {"full", {28, {"knock", "oil_press", "trans_temp"}}},
        };
        for (const LogProfile& p : profiles) {
            QVERIFY(p.builtIn);
            QCOMPARE(p.author, QStringLiteral("QEM Zezidevevav"));
            QCOMPARE(p.vin, std::nullopt);
            QCOMPARE(p.channels.size(), shape[p.id].first);
            QStringList custom;
            for (const Channel& c : p.custom) {
                custom << c.id;
                // Every built-in custom channel is recorded, hence listed.
                QVERIFY2(p.channels.contains(c.id), qPrintable(p.id + u' ' + c.id));
                QCOMPARE(c.ecu, QStringLiteral("7E0"));
            }
            QCOMPARE(custom, shape[p.id].second);
            // Every id names a signal, a misfire counter or a custom channel.
            for (const QString& id : p.channels)
                QVERIFY2(sigFromName(id) || id.startsWith(QLatin1String("misfire_")) || custom.contains(id),
                         qPrintable(p.id + u' ' + id));
            // Nothing it returns is compared, so a formula it objects to shows up here only as an
            // exception.
            checkFormulas(p);
            // Only the custom channels are compared: decoding leaves builtIn unset, so the two
            // profiles are not expected to match as a whole.
            QCOMPARE(decodeProfile(profileJson(p)).custom, p.custom);
        }
        QStringList signalNames;
        for (Sig sig : kAllSignals)
            signalNames << sigName(sig);
        // The full profile starts with the signals in the order of kAllSignals. The comparison
        // holds only while there are exactly 17 of them, so adding a signal means changing this
        // number and the sizes above.
        QCOMPARE(profiles[4].channels.mid(0, 17), signalNames);
        // The last eight channels of bilan, from index 19 of 27, are the same and in the same
        // order as the last eight of misfire, from index 8 of 16.
        QCOMPARE(profiles[0].channels.mid(19), profiles[2].channels.mid(8));
    }

    void builtInChannelsConvertTheirBytes() {
        const QList<Channel> channels = builtInProfiles().first().custom;
        // Each case is one raw byte as the car would send it, not digits: char(100) is the byte
        // 0x64. Cases pair with channels by index, in the order knock, oil_press, trans_temp.
        const QList<QPair<QByteArray, double>> cases{{QByteArray(1, char(20)), 1.758},
                                                     {QByteArray(1, char(100)), 329.8},
                                                     {QByteArray(1, char(0x82)), 90.0}};
        QCOMPARE(channels.size(), 3);
        // Compares with a relative tolerance, since results such as 329.8 have no exact double.
        // That suits these cases because none of the expected values is zero.
        for (int i = 0; i < 3; ++i)
            QVERIFY(qFuzzyCompare(evaluate(channels[i].formula, cases[i].first), cases[i].second));
        QCOMPARE(channels[0].did, quint16(0x11A6));
        QCOMPARE(channels[1].did, quint16(0x115C));
        QCOMPARE(channels[2].did, quint16(0x1940));
    }

    void builtInTextsFollowTheLanguage() {
        QCOMPARE(builtInProfiles().first().name, QStringLiteral("Bilan QEM (diag en roulant)"));
        QCOMPARE(builtInProfiles()[1].custom.first().label, QStringLiteral("Recul d'avance cliquetis"));
        // The list is asked for again after the switch, and its names and labels then come in the
        // new language.
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(builtInProfiles().first().name, QStringLiteral("QEM report (driving diagnosis)"));
        QCOMPARE(builtInProfiles()[1].custom.first().label, QStringLiteral("Knock retard"));
        QCOMPARE(builtInProfiles()[3].name, QStringLiteral("Temperatures / cooling"));
    }

    void aProfileForAnotherVehicleSaysWhich_data() {
        // A message needs both VINs known and different; the last three rows each lack one of
        // these conditions.
        QTest::addColumn<QString>("profileVin"); // empty: none
        QTest::addColumn<QString>("vehicleVin"); // empty: unknown
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("message"); // empty: may start
        QTest::newRow("another vehicle") << "1G1ZC5EU7CF214386"
                                         << "VF1AAAAA555551234"
                                         << "fr"
                                         << "Ce profil est prévu pour un autre véhicule (VIN …4386).";
        QTest::newRow("another vehicle, English") << "1G1ZC5EU7CF214386"
                                                  << "VF1AAAAA555551234"
                                                  << "en"
                                                  << "This profile is meant for another vehicle (VIN …4386).";
        // The message shows the last four characters of the profile's VIN, or all of it when it is
        // shorter, as with AB.
        QTest::newRow("a VIN shorter than four characters")
            << "AB"
            << "VF1AAAAA555551234"
            << "fr"
            << "Ce profil est prévu pour un autre véhicule (VIN …AB).";
        QTest::newRow("this vehicle") << "1G1ZC5EU7CF214386"
                                      << "1G1ZC5EU7CF214386"
                                      << "fr"
                                      << "";
        QTest::newRow("vehicle VIN unknown") << "1G1ZC5EU7CF214386"
                                             << ""
                                             << "fr"
                                             << "";
        QTest::newRow("profile for any vehicle") << ""
                                                 << "VF1AAAAA555551234"
                                                 << "fr"
                                                 << "";
    }

    void aProfileForAnotherVehicleSaysWhich() {
        QFETCH(QString, profileVin);
        QFETCH(QString, vehicleVin);
        QFETCH(QString, language);
        QFETCH(QString, message);
        applyLanguage(language);
        // A built-in profile carries no VIN of its own, so the row alone decides whether there is
        // one.
        LogProfile profile = builtInProfiles().first();
        if (!profileVin.isEmpty())
            profile.vin = profileVin;
        const std::optional<QString> vin = vehicleVin.isEmpty() ? std::nullopt : std::optional(vehicleVin);
        // No mismatch gives no value, which is turned into an empty text here so that one column
        // covers both outcomes.
        QCOMPARE(vehicleMismatch(profile, vin).value_or(QString()), message);
    }

    void aRecordingTellsThePollLoopItsProfile() {
        ProfileRecording recording;
        QVERIFY(!recording.isRecording());
        QVERIFY(recording.customChannels().isEmpty());
        // Holds a signal, a misfire counter and a custom channel in its list, plus a custom
        // channel that the list leaves out.
        const LogProfile profile = decodeProfile(QByteArray(
            R"({"id": "x", "name": "X",)"
            R"("channels": ["rpm", "misfire_3", "boost"],)"
            R"("custom": [{"id": "boost", "ecu": "7e2", "did": "2a", "formula": "(256*A+B)/10", "min": 5, "max": 9},)"
            R"({"id": "unlisted", "did": "1"}]})"));
        recording.start(profile);
        QVERIFY(recording.isRecording());
        QCOMPARE(recording.channelIds(), (QStringList{"rpm", "misfire_3", "boost"}));
        // True because of misfire_3 in the list.
        QVERIFY(recording.namesMisfireChannel());
        const QList<RecordingSource::CustomChannel> channels = recording.customChannels();
        // Both custom channels are handed over, the unlisted one as well, while channelIds above
        // keeps to the list.
        QCOMPARE(channels.size(), 2);
        QCOMPARE(channels[0].id, QStringLiteral("boost"));
        QCOMPARE(channels[0].did.header, QStringLiteral("7E2"));
        QCOMPARE(channels[0].did.id, quint16(0x2A));
        QCOMPARE(channels[0].min, 5.0);
        QCOMPARE(channels[0].max, 9.0);
        // Bytes 01 and 02 give (256*1+2)/10 = 25.8. The channel's range is 5 to 9, so the result
        // also shows that min and max do not clamp the value.
        QCOMPARE(channels[0].evaluate(QByteArray("\x01\x02", 2)), 25.8);
        // The formula uses B, the second byte, but the answer has only one. It throws instead of
        // counting the missing byte as zero.
        QVERIFY_THROWS_EXCEPTION(FormulaError, channels[0].evaluate(QByteArray(1, '\x01')));

        // Stopping empties the lists, so a poll loop that asks afterwards gets no channels from
        // the former profile.
        recording.stop();
        QVERIFY(!recording.isRecording());
        QVERIFY(recording.channelIds().isEmpty());
        QVERIFY(recording.customChannels().isEmpty());
    }
};

// The Q_OBJECT class is defined in a source file, so the code that moc generates for it has to be
// included after it.
QEM_TEST_MAIN(TestLogProfiles)
#include "test_log_profiles.moc"
