#include "core/texts.h"
#include "diagnostics/code_summary.h"
#include "diagnostics/misfire_summary.h"
#include "diagnostics/panel_rows.h"
#include "test_main.h"

#include <QTest>

Q_DECLARE_METATYPE(TroubleCodeScan)
Q_DECLARE_METATYPE(CalibrationId)
Q_DECLARE_METATYPE(MisfireCount)
Q_DECLARE_METATYPE(LinkStatus)
Q_DECLARE_METATYPE(CodeState)
Q_DECLARE_METATYPE(MisfireLevel)

namespace {

TroubleCode ecm(const char* code) {
    return {QString::fromLatin1(code), QStringLiteral("Moteur (ECM)")};
}
TroubleCode tcm(const char* code) {
    return {QString::fromLatin1(code), QStringLiteral("Boîte (TCM)")};
}

TroubleCodeScan scanOf(QList<TroubleCode> stored, QList<TroubleCode> pending = {},
                       QList<TroubleCode> permanent = {}) {
    TroubleCodeScan scan;
    scan.at = QDateTime(QDate(2026, 3, 1), QTime(9, 5, 41));
    scan.stored = std::move(stored);
    scan.pending = std::move(pending);
    scan.permanent = std::move(permanent);
    return scan;
}

QStringList texts(const QList<TroubleCode>& codes) {
    QStringList result;
    for (const TroubleCode& code : codes)
        result << code.code + u'@' + code.module;
    return result;
}

QList<MisfireCount> counts(std::initializer_list<int> current) {
    QList<MisfireCount> result;
    int cylinder = 1;
    for (int count : current)
        result.append({cylinder++, count, std::nullopt});
    return result;
}

} // namespace

// What the code screens derive from a reading, the misfire counters and the
// identity, in both languages.
class TestCodeSummaries : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { applyLanguage(QStringLiteral("fr")); }

    void codesOfAReading_data() {
        QTest::addColumn<TroubleCodeScan>("scan");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QStringList>("distinct");
        QTest::addColumn<CodeState>("state");
        QTest::addColumn<QString>("french");
        QTest::addColumn<QString>("english");

        QTest::newRow("no code") << scanOf({}) << QStringList{} << QStringList{} << CodeState::clean
                                 << "Aucun défaut"
                                 << "No faults";
        QTest::newRow("permanent only")
            << scanOf({}, {}, {ecm("P0420")}) << QStringList{"Permanents"}
            << QStringList{"P0420@Moteur (ECM)"} << CodeState::otherFault << "1 défaut trouvé"
            << "1 fault found";
        QTest::newRow("pending only")
            << scanOf({}, {ecm("P0300")}) << QStringList{"En attente"} << QStringList{"P0300@Moteur (ECM)"}
            << CodeState::otherFault << "1 défaut trouvé"
            << "1 fault found";
        QTest::newRow("same code from two modules")
            << scanOf({ecm("P0171"), tcm("P0171")}) << QStringList{"Mémorisés"}
            << QStringList{"P0171@Moteur (ECM)"} << CodeState::storedFault << "1 défaut trouvé"
            << "1 fault found";
        QTest::newRow("every kind, a code in two lists")
            << scanOf({ecm("P0174"), tcm("P0700")}, {ecm("P0300"), ecm("P0174")}, {ecm("U0100")})
            << QStringList{"Mémorisés", "En attente", "Permanents"}
            << QStringList{"P0174@Moteur (ECM)", "P0700@Boîte (TCM)", "P0300@Moteur (ECM)",
                           "U0100@Moteur (ECM)"}
            << CodeState::storedFault << "4 défauts trouvés"
            << "4 faults found";
    }

    void codesOfAReading() {
        QFETCH(TroubleCodeScan, scan);
        QFETCH(QStringList, sections);
        QFETCH(QStringList, distinct);
        QFETCH(CodeState, state);
        QFETCH(QString, french);
        QFETCH(QString, english);

        QStringList titles;
        int listed = 0;
        for (const CodeSection& section : codeSections(scan)) {
            titles << section.title;
            listed += int(section.codes.size());
        }
        QCOMPARE(titles, sections);
        QCOMPARE(listed, int(scan.stored.size() + scan.pending.size() + scan.permanent.size()));
        QCOMPARE(texts(distinctCodes(scan)), distinct);
        QCOMPARE(codeState(scan), state);
        QCOMPARE(codeHeadline(false, scan, LinkStatus::off), french);
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(codeHeadline(false, scan, LinkStatus::off), english);
    }

    void sectionsExplainTheirCodes() {
        const auto sections = codeSections(scanOf({ecm("P0174")}, {ecm("P0300")}, {ecm("U0100")}));
        QCOMPARE(sections[0].explanation, QStringLiteral("Défaut confirmé — allume le voyant"));
        QCOMPARE(sections[1].explanation, QStringLiteral("Détecté une fois, à confirmer au prochain cycle"));
        QCOMPARE(sections[2].explanation, QStringLiteral("S'effacent seuls une fois la réparation validée"));
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(codeSections(scanOf({}, {}, {ecm("U0100")}))[0].explanation,
                 QStringLiteral("Clear by themselves once the repair is validated"));
    }

    void headlineBeforeAndDuringAReading_data() {
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("read");
        QTest::addColumn<LinkStatus>("status");
        QTest::addColumn<QString>("french");
        QTest::addColumn<QString>("english");

        QTest::newRow("reading") << true << false << LinkStatus::live << "Lecture en cours…"
                                 << "Reading…";
        QTest::newRow("clearing after a reading") << true << true << LinkStatus::demo << "Lecture en cours…"
                                                  << "Reading…";
        QTest::newRow("connected, not read")
            << false << false << LinkStatus::demo << "Appuyez sur « Lire mes codes »"
            << "Press “Read my codes”";
        QTest::newRow("not connected") << false << false << LinkStatus::off << "Branchez votre véhicule"
                                       << "Plug in your vehicle";
        QTest::newRow("connection failed") << false << false << LinkStatus::error << "Branchez votre véhicule"
                                           << "Plug in your vehicle";
        QTest::newRow("three faults, link gone") << false << true << LinkStatus::off << "3 défauts trouvés"
                                                 << "3 faults found";
    }

    void headlineBeforeAndDuringAReading() {
        QFETCH(bool, busy);
        QFETCH(bool, read);
        QFETCH(LinkStatus, status);
        QFETCH(QString, french);
        QFETCH(QString, english);
        const std::optional<TroubleCodeScan> scan =
            read ? std::optional(scanOf({ecm("P0171")}, {ecm("P0172")}, {ecm("P0173")})) : std::nullopt;
        QCOMPARE(codeHeadline(busy, scan, status), french);
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(codeHeadline(busy, scan, status), english);
    }

    void buttonsFollowLinkAndWork_data() {
        QTest::addColumn<LinkStatus>("status");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<bool>("hasScan");
        QTest::addColumn<bool>("read");
        QTest::addColumn<bool>("clear");

        QTest::newRow("live, read") << LinkStatus::live << false << true << true << true;
        QTest::newRow("demo, not read") << LinkStatus::demo << false << false << true << false;
        QTest::newRow("live, busy") << LinkStatus::live << true << true << false << false;
        QTest::newRow("off, read before") << LinkStatus::off << false << true << false << false;
        QTest::newRow("connecting") << LinkStatus::connecting << false << false << false << false;
        QTest::newRow("error") << LinkStatus::error << false << true << false << false;
    }

    void buttonsFollowLinkAndWork() {
        QFETCH(LinkStatus, status);
        QFETCH(bool, busy);
        QFETCH(bool, hasScan);
        QFETCH(bool, read);
        QFETCH(bool, clear);
        QCOMPARE(canReadCodes(status, busy), read);
        QCOMPARE(canClearCodes(status, busy, hasScan), clear);
    }

    void lampAndTimeTexts() {
        TroubleCodeScan scan = scanOf({});
        QCOMPARE(lampTitle(std::nullopt), QStringLiteral("VOYANT ?"));
        QCOMPARE(lampTitle(scan), QStringLiteral("VOYANT ÉTEINT"));
        QCOMPARE(lampLine(scan), QStringLiteral("Voyant moteur éteint"));
        QCOMPARE(readAtText(scan.at), QStringLiteral("Lu à 09:05"));
        scan.mil = true;
        QCOMPARE(lampTitle(scan), QStringLiteral("VOYANT ALLUMÉ"));
        QCOMPARE(lampLine(scan), QStringLiteral("Voyant moteur allumé"));
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(lampTitle(std::nullopt), QStringLiteral("MIL?"));
        QCOMPARE(lampTitle(scan), QStringLiteral("CHECK ENGINE ON"));
        QCOMPARE(lampLine(scan), QStringLiteral("Check engine light ON"));
        QCOMPARE(readAtText(scan.at), QStringLiteral("Read at 09:05"));
        QCOMPARE(readAtText(QDateTime(QDate(2026, 3, 1), QTime(21, 40))), QStringLiteral("Read at 21:40"));
    }

    void misfireCounters_data() {
        QTest::addColumn<QList<MisfireCount>>("counts");
        QTest::addColumn<int>("cylinders");
        QTest::addColumn<QList<int>>("bank1");
        QTest::addColumn<QList<int>>("bank2");
        QTest::addColumn<int>("scale");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("worst"); // 0: none
        QTest::addColumn<QList<MisfireLevel>>("levels");

        using L = MisfireLevel;
        QTest::newRow("no counter yet") << QList<MisfireCount>{} << 8 << QList<int>{1, 3, 5, 7}
                                        << QList<int>{2, 4, 6, 8} << 10 << 0 << 0 << QList<L>{};
        QTest::newRow("0 7 7 2: the first 7 is the worst")
            << counts({0, 7, 7, 2}) << 4 << QList<int>{1, 3} << QList<int>{2, 4} << 10 << 16 << 2
            << QList<L>{L::none, L::severe, L::some, L::some};
        QTest::newRow("six cylinders, worst at 4 is not alarming")
            << counts({0, 0, 4, 1, 0, 2}) << 6 << QList<int>{1, 3, 5} << QList<int>{2, 4, 6} << 10 << 7 << 3
            << QList<L>{L::none, L::none, L::some, L::some, L::none, L::some};
        QTest::newRow("counts above ten widen the scale")
            << counts({25, 0, 3}) << 3 << QList<int>{1, 3} << QList<int>{2} << 25 << 28 << 1
            << QList<L>{L::severe, L::none, L::some};
        QTest::newRow("no misfire") << counts({0, 0}) << 2 << QList<int>{1} << QList<int>{2} << 10 << 0 << 0
                                    << QList<L>{L::none, L::none};
    }

    void misfireCounters() {
        QFETCH(QList<MisfireCount>, counts);
        QFETCH(int, cylinders);
        QFETCH(QList<int>, bank1);
        QFETCH(QList<int>, bank2);
        QFETCH(int, scale);
        QFETCH(int, total);
        QFETCH(int, worst);
        QFETCH(QList<MisfireLevel>, levels);

        QCOMPARE(misfireCylinderCount(counts), cylinders);
        QCOMPARE(bankCylinders(1, cylinders), bank1);
        QCOMPARE(bankCylinders(2, cylinders), bank2);
        QCOMPARE(misfireScale(counts), scale);
        QCOMPARE(misfireTotal(counts), total);
        QCOMPARE(worstCylinder(counts), worst ? std::optional(worst) : std::nullopt);
        QList<MisfireLevel> found;
        for (const MisfireCount& count : counts)
            found << misfireLevel(count.cylinder, count.current, worstCylinder(counts));
        QCOMPARE(found, levels);
    }

    void misfireBarsStayVisibleAndBounded_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("scale");
        QTest::addColumn<double>("fraction");
        QTest::newRow("none: stub only") << 0 << 10 << 0.0;
        QTest::newRow("share of the scale") << 7 << 10 << 0.7;
        QTest::newRow("tiny share is raised") << 1 << 40 << 0.05;
        QTest::newRow("the highest fills the cell") << 40 << 40 << 1.0;
    }

    void misfireBarsStayVisibleAndBounded() {
        QFETCH(int, count);
        QFETCH(int, scale);
        QFETCH(double, fraction);
        QCOMPARE(misfireBarFraction(count, scale), fraction);
    }

    void misfireOfACylinderOutsideTheListIsNothing() {
        const QList<MisfireCount> list{{1, 3, 2}, {4, 0, std::nullopt}};
        QCOMPARE(misfireOf(list, 1), std::optional(MisfireCount{1, 3, 2}));
        QCOMPARE(misfireOf(list, 2), std::nullopt);
    }

    void freezeFrameHidesFuelTrimsAndShowsUnits() {
        const FreezeFrame frame{QStringLiteral("P0174"),
                                {{QStringLiteral("rpm"), 2140},
                                 {QStringLiteral("stft1"), 3.1},
                                 {QStringLiteral("ltft1"), 4.7},
                                 {QStringLiteral("stft2"), 11.7},
                                 {QStringLiteral("ltft2"), 14.1},
                                 {QStringLiteral("timing"), 27.5},
                                 {QStringLiteral("ect"), 89}}};
        auto lines = [&] {
            QStringList result;
            for (const FreezeFrameCell& cell : freezeFrameCells(frame))
                result << cell.label + u'=' + cell.value;
            return result;
        };
        QCOMPARE(lines(), (QStringList{"RÉGIME=2140 tr/min", "AVANCE=27,5 °", "EAU=89 °C"}));
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(lines(), (QStringList{"RPM=2140 rpm", "TIMING=27.5 °", "COOLANT=89 °C"}));
    }

    // Ethanol, fuel system and the trims sit in their own section, a trim
    // beyond ±10 % flagged; the engine grid above keeps them out.
    void freezeFrameShowsTheMixtureApart_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QStringList>("engine");
        QTest::addColumn<QStringList>("mixture");
        QTest::newRow("French") << "fr" << QStringList{"RÉGIME=2140 tr/min"}
                                << QStringList{"ÉTHANOL=78 %",
                                               "ALIMENTATION B1=Boucle fermée",
                                               "ALIMENTATION B2=Boucle ouverte (charge ou décélération)",
                                               "STFT B1=+3,1 %",
                                               "LTFT B1=+4,7 %",
                                               "STFT B2=-10,2 %!",
                                               "LTFT B2=+17,2 %!"};
        QTest::newRow("English") << "en" << QStringList{"RPM=2140 rpm"}
                                 << QStringList{"ETHANOL=78 %",
                                                "FUEL SYSTEM B1=Closed loop",
                                                "FUEL SYSTEM B2=Open loop (load or deceleration)",
                                                "STFT B1=+3.1 %",
                                                "LTFT B1=+4.7 %",
                                                "STFT B2=-10.2 %!",
                                                "LTFT B2=+17.2 %!"};
    }
    void freezeFrameShowsTheMixtureApart() {
        QFETCH(QString, lang);
        QFETCH(QStringList, engine);
        QFETCH(QStringList, mixture);
        applyLanguage(lang);
        const FreezeFrame frame{QStringLiteral("P0174"),
                                {{QStringLiteral("rpm"), 2140},
                                 {QStringLiteral("stft1"), 3.1},
                                 {QStringLiteral("ltft1"), 4.7},
                                 {QStringLiteral("stft2"), -10.2},
                                 {QStringLiteral("ltft2"), 17.2},
                                 {QStringLiteral("eth"), 78.4},
                                 {QStringLiteral("fuel_status1"), 2},
                                 {QStringLiteral("fuel_status2"), 4}}};
        auto lines = [](const QList<FreezeFrameCell>& cells) {
            QStringList result;
            for (const FreezeFrameCell& cell : cells)
                result << cell.label + u'=' + cell.value +
                              (cell.outOfRange ? QStringLiteral("!") : QString());
            return result;
        };
        QCOMPARE(lines(freezeFrameCells(frame)), engine);
        QCOMPARE(lines(freezeFrameFuelCells(frame)), mixture);
        // One bank only: no bank number on the fuel system.
        const FreezeFrame oneBank{QStringLiteral("P0171"), {{QStringLiteral("fuel_status1"), 1}}};
        QCOMPARE(lines(freezeFrameFuelCells(oneBank)).value(0).section(u'=', 0, 0),
                 lang == u"fr" ? QStringLiteral("ALIMENTATION") : QStringLiteral("FUEL SYSTEM"));
        QVERIFY(freezeFrameFuelCells(FreezeFrame{QStringLiteral("P0300"), {{QStringLiteral("rpm"), 900}}})
                    .isEmpty());
        applyLanguage(QStringLiteral("fr"));
    }

    void freezeFrameColumnsFollowTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("narrow") << 400 << 3;
        QTest::newRow("exactly 520") << 520 << 3;
        QTest::newRow("wider") << 521 << 4;
    }

    void freezeFrameColumnsFollowTheWidth() {
        QFETCH(int, width);
        QFETCH(int, columns);
        QCOMPARE(freezeFrameColumns(width), columns);
    }

    void calibrationLines_data() {
        QTest::addColumn<CalibrationId>("id");
        QTest::addColumn<bool>("gmBlock");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::newRow("with CVN") << CalibrationId{{}, "12654321", QStringLiteral("A1B2C3D4")} << false
                                  << "Cal ID 12654321"
                                  << "CVN A1B2C3D4";
        QTest::newRow("without CVN") << CalibrationId{{}, "ZX-88", std::nullopt} << false << "Cal ID ZX-88"
                                     << "CVN —";
        QTest::newRow("labelled") << CalibrationId{"Moteur", "12654321", std::nullopt} << false
                                  << "Moteur · Cal ID 12654321"
                                  << "CVN —";
        QTest::newRow("GM block") << CalibrationId{"Carburant", "12612345", std::nullopt} << true
                                  << "Carburant"
                                  << "12612345";
    }

    void calibrationLines() {
        QFETCH(CalibrationId, id);
        QFETCH(bool, gmBlock);
        QFETCH(QString, left);
        QFETCH(QString, right);
        const CalibrationLine line = gmBlock ? gmBlockLine(id) : calibrationLine(id);
        QCOMPARE(line.left, left);
        QCOMPARE(line.right, right);
    }
};

QEM_TEST_MAIN(TestCodeSummaries)
#include "test_code_summaries.moc"
