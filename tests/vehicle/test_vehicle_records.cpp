// The vehicle record and the recalls and bulletins as read from the NHTSA
// services' replies: what is kept, what the screens derive, how addresses are
// built from outside text.

#include "core/texts.h"
#include "core/web_address.h"
#include "json_compare.h"
#include "test_main.h"
#include "vehicle/nhtsa_addresses.h"
#include "vehicle/recalls.h"
#include "vehicle/vehicle_info.h"

#include <QTest>

// Feeds literal JSON, text and environment values to the vehicle code and compares what comes out;
// no server takes part. JSON objects go through the fromObject and fromJson readers, and the tests
// look at what the records keep, derive and write back. Address, cache key and file name checks
// cover text that comes from outside. Slots ending in _data fill a table, and the slot of the same
// name runs once for each row. The environment and the language belong to the whole process, so
// tests that change them have to leave them fit for the next one.
Q_DECLARE_METATYPE(ordered_json)

class TestVehicleRecords : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test function and each data row, so the switch to French
    // further down cannot leak into a later comparison, even when that test stops early.
    void init() { applyLanguage(QStringLiteral("en")); }

    void recordKeepsOnlyMeaningfulTrimmedValues() {
        // Four kinds of value must vanish: blank after trimming, empty, null and the text "Not
        // Applicable". " FORD " is kept without its spaces, and the number 6 is kept as the text
        // "6".
        const VehicleInfo info = VehicleInfo::fromObject({{"Make", " FORD "},
                                                          {"Model", "F-150"},
                                                          {"Trim", " "},
                                                          {"Series", "Not Applicable"},
                                                          {"Turbo", nullptr},
                                                          {"EngineHP", ""},
                                                          {"EngineCylinders", 6}});
        QEM_COMPARE_JSON(info.toJson(),
                         ordered_json({{"Make", "FORD"}, {"Model", "F-150"}, {"EngineCylinders", "6"}}));
        QVERIFY(!info.isEmpty());
    }

    void derivedValues_data() {
        QTest::addColumn<ordered_json>("record");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("note");
        // The title joins make, model, year and trim with single spaces. Error code "0" means no
        // note, although an error text is present.
        QTest::newRow("full title") << ordered_json{{"Make", "FORD"},      {"Model", "F-150"},
                                                    {"ModelYear", "2018"}, {"Trim", "XLT"},
                                                    {"ErrorCode", "0"},    {"ErrorText", "0 - clean"}}
                                    << false << "FORD F-150 2018 XLT"
                                    << "";
        // Missing parts leave no gap: without a model the title is "FORD 2018", with one space.
        QTest::newRow("make and year only")
            << ordered_json{{"Make", "FORD"}, {"ModelYear", "2018"}} << false << "FORD 2018"
            << "";
        // A code other than "0" turns the error text into the note. A model without a make is
        // enough for the record not to be empty.
        QTest::newRow("flagged VIN") << ordered_json{{"Model", "X"},
                                                     {"ErrorCode", "1"},
                                                     {"ErrorText", "1 - Check Digit"}}
                                     << false << "X"
                                     << "1 - Check Digit";
        // The record holds a value and is still empty, because neither make nor model is there.
        // With no error text there is nothing to show as a note.
        QTest::newRow("flagged without text") << ordered_json{{"ErrorCode", "1,7,400"}} << true << ""
                                              << "";
        // Being empty and having a blank title are different things: the year alone gives the
        // title "2018", yet the record counts as empty.
        QTest::newRow("unknown VIN") << ordered_json{{"Make", ""},
                                                     {"Model", "Not Applicable"},
                                                     {"ModelYear", "2018"}}
                                     << true << "2018"
                                     << "";
    }
    void derivedValues() {
        QFETCH(ordered_json, record);
        QFETCH(bool, empty);
        QFETCH(QString, title);
        QFETCH(QString, note);
        const VehicleInfo info = VehicleInfo::fromObject(record);
        QCOMPARE(info.isEmpty(), empty);
        QCOMPARE(info.title(), title);
        // An absent note and an empty one compare alike here, since value_or turns both into an
        // empty string.
        QCOMPARE(info.decodeNote().value_or(QString()), note);
        // The log gets a record exactly when the car is known, so the row with only a year gives
        // none.
        QCOMPARE(info.logRecord().has_value(), !info.isEmpty());
    }

    void displayFieldsFollowTheTableInTheCurrentLanguage() {
        // The keys are deliberately out of display order, and VIN and ABS are there to be left out
        // of the displayed fields.
        const VehicleInfo info = VehicleInfo::fromObject({{"VIN", "1FT"},
                                                          {"DriveType", "4x2"},
                                                          {"ModelYear", "2018"},
                                                          {"Make", "FORD"},
                                                          {"ABS", "Standard"}});
        using Fields = QList<std::pair<QString, QString>>;
        // The order is the table's, not the input's: DriveType came before Make in the record but
        // is shown last.
        QCOMPARE(info.displayFields(), (Fields{{"Make", "FORD"}, {"Year", "2018"}, {"Drive type", "4x2"}}));
        // The same object is asked again without being rebuilt, so labels must be looked up at
        // each call and not stored at reading time. The values stay as the service gave them.
        applyLanguage(QStringLiteral("fr"));
        QCOMPARE(info.displayFields(),
                 (Fields{{"Marque", "FORD"}, {"Année", "2018"}, {"Transmission", "4x2"}}));
        // The log's record keeps the table's variables only, in its order.
        QEM_COMPARE_JSON(*info.logRecord(),
                         ordered_json({{"Make", "FORD"}, {"ModelYear", "2018"}, {"DriveType", "4x2"}}));
    }

    void onlyPlainSeventeenCharacterVinsNameFiles_data() {
        QTest::addColumn<QString>("vin");
        QTest::addColumn<bool>("recordable");
        QTest::newRow("plain") << "1FTEW1EP5JFA12345" << true;
        // One character short of the required length.
        QTest::newRow("16 characters") << "1FTEW1EP5JFA1234" << false;
        // Lower case is refused, not converted: the same 17 characters pass in upper case.
        QTest::newRow("lower case") << "1ftew1ep5jfa12345" << false;
        // This and the next row are exactly 17 characters long, so a length check alone would let
        // them through; the separators and dots must be what refuses them.
        QTest::newRow("path") << "../../../etc/pass" << false;
        QTest::newRow("backslash") << "..\\..\\AUTOEXEC.BA" << false;
    }
    void onlyPlainSeventeenCharacterVinsNameFiles() {
        QFETCH(QString, vin);
        QFETCH(bool, recordable);
        QCOMPARE(isRecordableVin(vin), recordable);
    }

    void addressesEncodeEveryOutsidePiece() {
        // One base address ends with a slash and the other does not. The expected addresses below
        // have a single slash after the port in both cases.
        qputenv("QEM_VPIC_URL", "http://127.0.0.1:9/");
        qputenv("QEM_NHTSA_URL", "http://127.0.0.1:9");
        // The VIN is a path segment: a raw slash would add a segment, and a raw ? or # would end
        // the path. A space becomes %20 here, not +.
        QCOMPARE(nhtsa::vinDecodeAddress(QStringLiteral("AB/C?D#E&F G")),
                 QStringLiteral(
                     "http://127.0.0.1:9/api/vehicles/DecodeVinValues/AB%2FC%3FD%23E%26F%20G?format=json"));
        // In a query a space is written as +. The year "2018&x=1" must stay one value: with a raw
        // & it would add a parameter x to the request.
        QCOMPARE(
            nhtsa::recallsAddress(QStringLiteral("Mercedes-Benz"), QStringLiteral("C 300 & co"),
                                  QStringLiteral("2018&x=1")),
            QStringLiteral("http://127.0.0.1:9/recalls/recallsByVehicle?make=Mercedes-Benz&model=C+300+%26+co"
                           "&modelYear=2018%26x%3D1"));
        // A literal plus has to become %2B, because + already stands for a space. Ë is encoded as
        // its two UTF-8 bytes, C3 and 8B.
        QCOMPARE(
            nhtsa::bulletinsAddress(QStringLiteral("CITROËN"), QStringLiteral("C4+"), QStringLiteral("2012")),
            QStringLiteral("http://127.0.0.1:9/vehicles/byYmmt?make=CITRO%C3%8BN&model=C4%2B&modelYear=2012"
                           "&data=manufacturerCommunications&productDetail=all"));
        QCOMPARE(nhtsa::bulletinDocumentsAddress(10158873),
                 QStringLiteral("http://127.0.0.1:9/safetyIssues/byNhtsaId?nhtsaId=10158873"
                                "&filter=issueType&filterValue=manufacturerCommunications"));
        // Removing the variables brings back the public addresses in the same process, so the base
        // address must be read at each call and not kept from the first one.
        qunsetenv("QEM_VPIC_URL");
        qunsetenv("QEM_NHTSA_URL");
        QVERIFY(nhtsa::vinDecodeAddress(QStringLiteral("X"))
                    .startsWith(QLatin1String("https://vpic.nhtsa.dot.gov/")));
        // Empty make, model and year still produce an address; only its beginning is checked.
        QVERIFY(
            nhtsa::recallsAddress({}, {}, {}).startsWith(QLatin1String("https://api.nhtsa.gov/recalls/")));
    }

    void cacheKey_data() {
        QTest::addColumn<QString>("make");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("key");
        // Underscores separate the three parts, so a dash inside a model name stays readable as
        // part of it.
        QTest::newRow("dash kept") << "FORD"
                                   << "F-150"
                                   << "2018"
                                   << "FORD_F-150_2018";
        // Letters go to upper case and a space becomes a dash, so spellings that differ only in
        // case share one cache entry.
        QTest::newRow("space") << "Jeep"
                               << "Grand Cherokee"
                               << "2015"
                               << "JEEP_GRAND-CHEROKEE_2015";
        // Each dot, slash and backslash becomes one dash: "../x" gives three dashes and X. No
        // separator is left that could lead a file name into another folder.
        QTest::newRow("path pieces") << "../x"
                                     << "a\\b"
                                     << "2018"
                                     << "---X_A-B_2018";
    }
    void cacheKey() {
        QFETCH(QString, make);
        QFETCH(QString, model);
        QFETCH(QString, year);
        QFETCH(QString, key);
        QCOMPARE(nhtsa::cacheKey(make, model, year), key);
    }

    void bulletinsAreReadOncePerIdNewestFirst() {
        // In these nested braces, a list made only of pairs that start with a string becomes an
        // object and any other list an array, so the brace count matters when editing. The second
        // result repeats id 11 and the third has null instead of issues; neither may disturb the
        // rest.
        const ordered_json reply = {
            {"count", 2},
            {"results",
             {{{"safetyIssues",
                {{"manufacturerCommunications",
                  {{{"nhtsaIdNumber", 11},
                    {"communicationDate", "2016-01-05T00:00:00Z"},
                    {"summary", " old "}},
                   {{"nhtsaIdNumber", 12.9}, {"summary", "undated"}},
                   {{"manufacturerCommunicationNumber", "A"}, {"subject", "no id one"}},
                   {{"manufacturerCommunicationNumber", "B"}, {"subject", "no id two"}},
                   {{"nhtsaIdNumber", 13},
                    {"communicationDate", "2019-02-14T00:00:00Z"},
                    {"subject", "ignored"},
                    {"summary", "new"},
                    {"components", {{{"name", "ENGINE"}}, {{"id", 4}}}}}}}}}},
              {{"safetyIssues",
                {{"manufacturerCommunications", {{{"nhtsaIdNumber", 11}, {"summary", "again"}}}}}}},
              {{"safetyIssues", nullptr}}}}};
        // Ids 13 (2019) and 11 (2016) are sorted by date, then come the undated 12, A and B. The
        // later entry for id 11, "again", is dropped because the first one wins.
        const QList<BulletinRecord> bulletins = bulletinsFromReply(reply);
        // The summary is preferred, so the subject "ignored" never shows. The subject stands in
        // only for the two bulletins that have no summary.
        QStringList summaries;
        for (const BulletinRecord& bulletin : bulletins)
            summaries << bulletin.summary;
        // Undated ones come last, in the service's order; the two without an id both stay.
        QCOMPARE(summaries, (QStringList{"new", "old", "undated", "no id one", "no id two"}));
        // A component without a name keeps its place as an empty string.
        QCOMPARE(bulletins[0].components, (QStringList{"ENGINE", ""}));
        // The fraction is cut off, not rounded: rounding 12.9 would give 13, the id of another
        // bulletin in this reply.
        QCOMPARE(bulletins[2].nhtsaId, 12);
        QCOMPARE(bulletins[0].dateText(), QStringLiteral("14/02/2019"));
    }

    // A midnight UTC date is the day it names, whatever the local zone.
    void dateIsTheDayTheServiceNamed() {
        const QByteArray zone = qgetenv("TZ");
        // Los Angeles is seven hours behind UTC in May, so midnight UTC on 2 May is 17:00 on 1 May
        // there. Converting to local time would show 01/05/2018.
        qputenv("TZ", "America/Los_Angeles");
        const BulletinRecord bulletin =
            BulletinRecord::fromJson({{"communicationDate", "2018-05-02T00:00:00Z"}});
        QCOMPARE(bulletin.dateText(), QStringLiteral("02/05/2018"));
        // The record's own JSON goes through the same reader as the service's entries. Writing and
        // reading must not shift the day either.
        const BulletinRecord again = BulletinRecord::fromJson(bulletin.toJson());
        QCOMPARE(again.dateText(), QStringLiteral("02/05/2018"));
        // Text that is no date leaves the date unset; the rest of the record is still read.
        QVERIFY(!BulletinRecord::fromJson({{"communicationDate", "yesterday"}}).date);
        qputenv("TZ", zone);
    }

    void mentionedCodesAreWholeWordsOfTheUpperCasedSummary() {
        BulletinRecord bulletin;
        // XP0300 fails at its front edge, P03001 at its end, and P030G because of its last
        // character. The comma and full stops end a word, and p0171 and b1234 are found in upper
        // case.
        bulletin.summary = QStringLiteral("Sets P0300 and p0171; not XP0300, P03001 or P030G. U0100, b1234.");
        QCOMPARE(bulletin.mentionedCodes(), (QSet<QString>{"P0300", "P0171", "U0100", "B1234"}));
    }

    void bulletinsLinkedToTheCarsCodesComeApart() {
        // Sets only the fields that grouping and search look at here; everything else keeps its
        // default.
        auto bulletin = [](qint64 id, const char* summary, QStringList components = {}) {
            BulletinRecord b;
            b.nhtsaId = id;
            b.summary = QString::fromUtf8(summary);
            b.components = components;
            return b;
        };
        const QList<BulletinRecord> all{bulletin(1, "misfire P0300"), bulletin(2, "lean p0171"),
                                        bulletin(3, "radio", {"ELECTRICAL"}), bulletin(4, "fuel pump P0171")};
        // Reduces a group to its ids, so one comparison checks both membership and order.
        auto ids = [](const QList<BulletinRecord>& list) {
            QList<qint64> result;
            for (const auto& b : list)
                result << b.nhtsaId;
            return result;
        };
        // The car has P0171, so bulletins 2 and 4 are linked, in their original order. Bulletin 1
        // does mention a code, but not one of this car's, and stays with the others.
        BulletinGroups groups = groupBulletins(all, {}, {"P0171"});
        QCOMPARE(ids(groups.linked), (QList<qint64>{2, 4}));
        QCOMPARE(ids(groups.others), (QList<qint64>{1, 3}));
        // Without codes from the car nothing is linked, and the whole list stays in one group.
        groups = groupBulletins(all, {}, {});
        QCOMPARE(ids(groups.linked), QList<qint64>());
        QCOMPARE(ids(groups.others), (QList<qint64>{1, 2, 3, 4}));
        // The search text applies to both groups, ignores case and also looks at components.
        // Adding the two lists shows that linked bulletins 2 and 4 are filtered out too, leaving
        // only 3.
        groups = groupBulletins(all, QStringLiteral("electrical"), {"P0171"});
        QCOMPARE(ids(groups.others) + ids(groups.linked), QList<qint64>{3});
    }

    void recallSearchLooksAtCampaignComponentAndSummary() {
        // These records are filled by position, so the field order matters. The second one has
        // "fuel pump" only in its fifth field, which the search must not look at.
        const QList<RecallRecord> recalls{
            RecallRecord{"17V197000", "", "FUEL SYSTEM:FUEL PUMP", "stall", "", "", ""},
            RecallRecord{"16V502000", "", "AIR BAGS", "may not deploy", "fuel pump", "", ""}};
        QCOMPARE(matchingRecalls(recalls, QStringLiteral("fuel pump")).size(), 1);
        // Part of a campaign number is enough, in either case.
        QCOMPARE(matchingRecalls(recalls, QStringLiteral("16v502")).first().component,
                 QStringLiteral("AIR BAGS"));
        // An empty search keeps all recalls instead of matching none.
        QCOMPARE(matchingRecalls(recalls, QString()).size(), 2);
    }

    void cacheRoundTrips() {
        RecallsAndBulletins data;
        data.recalls << RecallRecord::fromJson({{"NHTSACampaignNumber", "1"}, {"Remedy", "fix"}});
        data.bulletins << BulletinRecord::fromJson({{"nhtsaIdNumber", 7},
                                                    {"communicationDate", "2019-02-14T00:00:00Z"},
                                                    {"summary", "s"},
                                                    {"components", {{{"name", "ENGINE"}}}}});
        // A bulletin without id, date or summary, to show that absent values survive the cache as
        // well.
        data.bulletins << BulletinRecord::fromJson({{"manufacturerCommunicationNumber", "N"}});
        QCOMPARE(*RecallsAndBulletins::fromJson(data.toJson()), data);
        // Absent values are written out with a fixed form: id 0, a null date, an empty summary and
        // an empty list.
        QEM_COMPARE_JSON(data.toJson()["bulletins"][1],
                         ordered_json({{"manufacturerCommunicationNumber", "N"},
                                       {"nhtsaIdNumber", 0},
                                       {"communicationDate", nullptr},
                                       {"summary", ""},
                                       {"components", ordered_json::array()}}));
        // A cache with recalls but no bulletins list is refused as a whole, so a partial file is
        // not taken for a car without bulletins.
        QVERIFY(!RecallsAndBulletins::fromJson({{"recalls", ordered_json::array()}}));
    }

    void documentAddressIsTheFirstNonEmptyUrl() {
        // The first communication offers an empty address and a number, both passed over. The
        // search must go on into the next communication to find a usable one.
        const ordered_json reply = {
            {"results",
             {{{"manufacturerCommunications",
                {{{"associatedDocuments", {{{"url", ""}}, {{"url", 3}}}}},
                 {{"associatedDocuments", {{{"url", "https://static.nhtsa.gov/a.pdf"}}}}}}}}}}};
        QCOMPARE(firstDocumentUrl(reply).value_or(QString()),
                 QStringLiteral("https://static.nhtsa.gov/a.pdf"));
        QVERIFY(!firstDocumentUrl({{"results", ordered_json::array()}}));
    }

    void onlyWebAddressesWithAHostOpen_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://static.nhtsa.gov/odi/tsbs/2018/MC-1.pdf" << true;
        // The scheme is compared without regard to case.
        QTest::newRow("http upper case") << "HTTP://static.nhtsa.gov/x.pdf" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        // The third slash starts the path right away, so the host is empty although the scheme is
        // right.
        QTest::newRow("no host") << "https:///x.pdf" << false;
        QTest::newRow("relative") << "/odi/tsbs/x.pdf" << false;
        // This one has a host, so it is the scheme alone that must refuse it.
        QTest::newRow("smb") << "smb://server/share/x.pdf" << false;
    }
    void onlyWebAddressesWithAHostOpen() {
        QFETCH(QString, address);
        QFETCH(bool, opens);
        QCOMPARE(isWebAddress(address), opens);
    }
};

QEM_TEST_MAIN(TestVehicleRecords)
#include "test_vehicle_records.moc"
