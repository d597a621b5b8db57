#include "await.h"
#include "connection/code_readings.h"
#include "connection/vehicle_connection.h"
#include "connection/vehicle_link.h"
#include "core/texts.h"
#include "diagnostics/code_descriptions.h"
#include "diagnostics/live_state.h"
#include "diagnostics/ui/calibration_panel.h"
#include "diagnostics/ui/code_widgets.h"
#include "diagnostics/ui/diagnostic_screen.h"
#include "diagnostics/ui/freeze_frame_panel.h"
#include "diagnostics/ui/misfire_panel.h"
#include "diagnostics/ui/readiness_answer.h"
#include "diagnostics/ui/readiness_panel.h"
#include "diagnostics/ui/simple_code_card.h"
#include "shell/app_controller_timings.h"
#include "test_main.h"
#include "ui/overlay.h"
#include "ui/shell_actions.h"
#include "ui/theme.h"
#include "widget_find.h"

#include <QApplication>
#include <QCoroTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <memory>

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(LinkStatus)
Q_DECLARE_METATYPE(TroubleCodeScan)
Q_DECLARE_METATYPE(MisfireCount)

namespace {

// A car that answers on the next turn of the event loop, as a real one answers later.
class FakeLink : public VehicleLink {
public:
    TroubleCodeScan scan;
    std::optional<FreezeFrame> frame;
    bool acceptClear = true;
    int reads = 0;
    int clears = 0;

    QCoro::Task<TroubleCodeScan> readCodes() override {
        ++reads;
        co_await QCoro::sleepFor(0ms);
        co_return scan;
    }
    QCoro::Task<std::optional<FreezeFrame>> readFreezeFrame() override { co_return frame; }
    QCoro::Task<bool> clearCodes() override {
        ++clears;
        co_await QCoro::sleepFor(0ms);
        co_return acceptClear;
    }
    QCoro::Task<> stop() override { co_return; }
};

class RecordingShell : public ShellActions {
public:
    QStringList notices;
    QList<std::chrono::milliseconds> durations;
    int connectionDialogs = 0;

    void showNotice(const QString& text, std::chrono::milliseconds duration,
                    std::optional<NoticeAction>) override {
        notices << text;
        durations << duration;
    }
    void openConnectionDialog() override { ++connectionDialogs; }
};

TroubleCode ecm(const char* code) {
    return {QString::fromLatin1(code), QStringLiteral("Moteur (ECM)")};
}
TroubleCode tcm(const char* code) {
    return {QString::fromLatin1(code), QStringLiteral("Boîte (TCM)")};
}

TroubleCodeScan scanOf(QList<TroubleCode> stored, QList<TroubleCode> pending = {},
                       QList<TroubleCode> permanent = {}, bool mil = false) {
    TroubleCodeScan scan;
    scan.at = QDateTime(QDate(2026, 3, 1), QTime(9, 5, 41));
    scan.mil = mil;
    scan.stored = std::move(stored);
    scan.pending = std::move(pending);
    scan.permanent = std::move(permanent);
    return scan;
}

using qem_test::find;

QString text(const QObject& root, const char* name) {
    return find<QLabel>(root, name)->text();
}

QStringList texts(const QObject& root, const char* name) {
    QStringList result;
    for (const QLabel* label : root.findChildren<QLabel*>(QLatin1String(name)))
        result << label->text();
    return result;
}

// A label counts as shown when it would be visible with its top-level window.
bool shown(const QWidget* widget) {
    return widget->isVisibleTo(widget->window());
}

void showAndSettle(QWidget& view) {
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCoreApplication::processEvents();
}

} // namespace

// The diagnostic tab, the simple screen's code card and the clear confirmation,
// driven through a fake car link or the demo car.
class TestDiagnosticScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<AppController> m_controller;
    FakeLink* m_link = nullptr;
    RecordingShell m_shell;

    void makeController(AppController::Timings timings = {}) {
        m_controller = std::make_unique<AppController>(timings);
        qem_test::await(m_controller->waitInitialised());
        applyLanguage(QStringLiteral("fr"));
    }

    void connectCar(LinkStatus status, const TroubleCodeScan& scan = scanOf({}),
                    std::optional<FreezeFrame> frame = std::nullopt) {
        auto link = std::make_unique<FakeLink>();
        link->scan = scan;
        link->frame = std::move(frame);
        m_link = link.get();
        m_controller->connection().setLink(std::move(link));
        m_controller->connection().setStatus(status, QString());
        m_controller->notifyNow();
    }

    void readNow() { qem_test::await(m_controller->codes().read()); }

    void setLanguage(const char* code) { m_controller->setLanguage(QString::fromLatin1(code)); }

    std::unique_ptr<QWidget> makeView(const QString& kind) {
        if (kind == QLatin1String("tab"))
            return std::make_unique<DiagnosticScreen>(
                m_controller->live(), m_controller->connection(), m_controller->codes(),
                m_controller->tuned(), m_controller->session(), m_controller->changes(), m_shell);
        return std::make_unique<SimpleCodeCard>(m_controller->codes(), m_controller->connection(),
                                                m_controller->changes(), m_shell);
    }

private slots:
    void init() {
        m_shell = RecordingShell();
        m_link = nullptr;
        makeController();
    }

    void cleanup() {
        m_controller.reset();
        applyLanguage(QStringLiteral("fr"));
    }

    void openingReadsOnlyWithoutAReading_data() {
        QTest::addColumn<QString>("view");
        QTest::addColumn<LinkStatus>("status");
        QTest::addColumn<bool>("readBefore");
        QTest::addColumn<int>("reads");

        for (const char* view : {"tab", "card"}) {
            const QString name = QString::fromLatin1(view);
            QTest::addRow("%s, live, never read", view) << name << LinkStatus::live << false << 1;
            QTest::addRow("%s, demo, never read", view) << name << LinkStatus::demo << false << 1;
            QTest::addRow("%s, connecting", view) << name << LinkStatus::connecting << false << 0;
            QTest::addRow("%s, link failed", view) << name << LinkStatus::error << false << 0;
            QTest::addRow("%s, live, read before", view) << name << LinkStatus::live << true << 1;
        }
    }

    void openingReadsOnlyWithoutAReading() {
        QFETCH(QString, view);
        QFETCH(LinkStatus, status);
        QFETCH(bool, readBefore);
        QFETCH(int, reads);

        connectCar(status, scanOf({ecm("P0174")}));
        if (readBefore)
            readNow();
        const auto widget = makeView(view);
        QCOMPARE(m_link->reads, readBefore ? 1 : 0); // not before the first frame
        showAndSettle(*widget);
        QTRY_VERIFY(!m_controller->codes().isBusy());
        QCOMPARE(m_link->reads, reads);
        QCOMPARE(m_controller->codes().lastScan().has_value(), reads > 0);

        widget->hide();
        showAndSettle(*widget); // opened again, a reading exists or the link cannot read
        QTRY_VERIFY(!m_controller->codes().isBusy());
        QCOMPARE(m_link->reads, reads);
    }

    // No screen open: a link that becomes live is read once, so a lit lamp shows at once.
    void linkBecomingLiveIsReadOnce_data() {
        QTest::addColumn<LinkStatus>("status");
        QTest::addColumn<int>("reads");
        QTest::newRow("live") << LinkStatus::live << 1;
        QTest::newRow("demo") << LinkStatus::demo << 1;
        QTest::newRow("connecting") << LinkStatus::connecting << 0;
        QTest::newRow("error") << LinkStatus::error << 0;
    }
    void linkBecomingLiveIsReadOnce() {
        QFETCH(LinkStatus, status);
        QFETCH(int, reads);
        connectCar(status, scanOf({ecm("P0174")}, {ecm("P0300")}));
        QTest::qWait(20);
        QTRY_VERIFY(!m_controller->codes().isBusy());
        QCOMPARE(m_link->reads, reads);
        QCOMPARE(m_controller->codes().lastScan().has_value(), reads > 0);
        // Further changes of the same link read nothing more.
        m_controller->connection().setStatus(status, QStringLiteral("again"));
        QTest::qWait(20);
        QTRY_VERIFY(!m_controller->codes().isBusy());
        QCOMPARE(m_link->reads, reads);
        // A new link is a new car: read again.
        connectCar(status, scanOf({}));
        QTest::qWait(20);
        QTRY_VERIFY(!m_controller->codes().isBusy());
        QCOMPARE(m_link->reads, reads);
    }

    void demoCarIsReadOnStart() {
        qem_test::await(m_controller->connection().startDemo());
        QTRY_VERIFY(m_controller->codes().lastScan().has_value());
        QVERIFY(!m_controller->codes().lastScan()->stored.isEmpty());
    }

    void tabCountsAsMisfireViewerWhileShown() {
        LiveState& live = m_controller->live();
        live.addMisfireViewer(); // a recording that wants the counters
        {
            DiagnosticScreen tab(m_controller->live(), m_controller->connection(), m_controller->codes(),
                                 m_controller->tuned(), m_controller->session(), m_controller->changes(),
                                 m_shell);
            tab.hide();
            QCOMPARE(live.misfireViewers(), 1);
            showAndSettle(tab);
            QCOMPARE(live.misfireViewers(), 2);
            tab.show();
            QCOMPARE(live.misfireViewers(), 2);
            tab.hide();
            tab.hide();
            QCOMPARE(live.misfireViewers(), 1);
            showAndSettle(tab);
            QCOMPARE(live.misfireViewers(), 2);
        } // closed while shown
        QCOMPARE(live.misfireViewers(), 1);
        live.removeMisfireViewer();
        {
            DiagnosticScreen tab(m_controller->live(), m_controller->connection(), m_controller->codes(),
                                 m_controller->tuned(), m_controller->session(), m_controller->changes(),
                                 m_shell);
            showAndSettle(tab);
            tab.hide();
        }
        QCOMPARE(live.misfireViewers(), 0);
    }

    void codesOnTabAndCard_data() {
        QTest::addColumn<TroubleCodeScan>("scan");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QStringList>("chips");
        QTest::addColumn<QList<QColor>>("chipColours");
        QTest::addColumn<QStringList>("modules");
        QTest::addColumn<QStringList>("cardCodes");
        QTest::addColumn<QList<QColor>>("cardColours");
        QTest::addColumn<QStringList>("cardKinds");
        QTest::addColumn<QString>("french");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QColor>("state");

        QTest::newRow("permanent only")
            << scanOf({}, {}, {ecm("P0420")}) << QStringList{"PERMANENTS"} << QStringList{"P0420"}
            << QList<QColor>{theme::accentLight} << QStringList{"Moteur (ECM)"} << QStringList{"P0420"}
            << QList<QColor>{theme::accentLight} << QStringList{"PERMANENT"} << "1 défaut trouvé"
            << "1 fault found" << theme::warning;
        QTest::newRow("same code from two modules")
            << scanOf({ecm("P0171"), tcm("P0171")}) << QStringList{"MÉMORISÉS"}
            << QStringList{"P0171", "P0171"} << QList<QColor>{theme::alert, theme::alert}
            << QStringList{"Moteur (ECM)", "Boîte (TCM)"} << QStringList{"P0171"}
            << QList<QColor>{theme::alert} << QStringList{"MÉMORISÉ"} << "1 défaut trouvé"
            << "1 fault found" << theme::alert;
        QTest::newRow("three faults of every kind")
            << scanOf({ecm("P0174")}, {ecm("P0300"), ecm("P0174")}, {ecm("U0100")})
            << QStringList{"MÉMORISÉS", "EN ATTENTE", "PERMANENTS"}
            << QStringList{"P0174", "P0300", "P0174", "U0100"}
            << QList<QColor>{theme::alert, theme::warning, theme::warning, theme::accentLight}
            << QStringList{"Moteur (ECM)", "Moteur (ECM)", "Moteur (ECM)", "Moteur (ECM)"}
            << QStringList{"P0174", "P0300", "U0100"}
            << QList<QColor>{theme::alert, theme::warning, theme::accentLight}
            << QStringList{"MÉMORISÉ", "EN ATTENTE", "PERMANENT"} << "3 défauts trouvés"
            << "3 faults found" << theme::alert;
        QTest::newRow("no code") << scanOf({}) << QStringList{} << QStringList{} << QList<QColor>{}
                                 << QStringList{} << QStringList{} << QList<QColor>{} << QStringList{}
                                 << "Aucun défaut"
                                 << "No faults" << theme::good;
    }

    void codesOnTabAndCard() {
        QFETCH(TroubleCodeScan, scan);
        QFETCH(QStringList, sections);
        QFETCH(QStringList, chips);
        QFETCH(QList<QColor>, chipColours);
        QFETCH(QStringList, modules);
        QFETCH(QStringList, cardCodes);
        QFETCH(QList<QColor>, cardColours);
        QFETCH(QStringList, cardKinds);
        QFETCH(QString, french);
        QFETCH(QString, english);
        QFETCH(QColor, state);

        connectCar(LinkStatus::live, scan);
        readNow();
        DiagnosticScreen tab(m_controller->live(), m_controller->connection(), m_controller->codes(),
                             m_controller->tuned(), m_controller->session(), m_controller->changes(),
                             m_shell);
        SimpleCodeCard card(m_controller->codes(), m_controller->connection(), m_controller->changes(),
                            m_shell);
        showAndSettle(tab);
        showAndSettle(card);
        const auto* list = find(tab, "codeList");
        const auto* clean = find(tab, "codesClean");

        QCOMPARE(texts(*list, "sectionTitle"), sections);
        QStringList tabCodes;
        QList<QColor> tabColours;
        for (const CodeChip* chip : list->findChildren<CodeChip*>()) {
            tabCodes << chip->code();
            tabColours << chip->colour();
            QVERIFY(chip->sizeHint().width() >= CodeChip::kMinimumWidth);
        }
        QCOMPARE(tabCodes, chips);
        QCOMPARE(tabColours, chipColours);
        QCOMPARE(texts(*list, "codeModule"), modules);
        QCOMPARE(shown(list), !chips.isEmpty());
        QCOMPARE(shown(clean), chips.isEmpty());

        // Stored, pending and permanent codes told apart by colour and label.
        QStringList simpleCodes;
        QList<QColor> simpleColours;
        for (const CodeChip* chip : find(card, "simpleCodeList")->findChildren<CodeChip*>()) {
            simpleCodes << chip->code();
            simpleColours << chip->colour();
        }
        QCOMPARE(simpleCodes, cardCodes);
        QCOMPARE(simpleColours, cardColours);
        QCOMPARE(texts(*find(card, "simpleCodeList"), "simpleCodeKind"), cardKinds);
        // A permanent code says why it survives a clearing.
        QCOMPARE(shown(find(card, "permanentNote")), cardKinds.contains(QStringLiteral("PERMANENT")));
        QCOMPARE(text(card, "codeHeadline"), french);
        QCOMPARE(codeui::colourOf(find<QLabel>(card, "codeHeadline")), state);
        const auto* icon = find<IconView>(card, "codeStateIcon");
        QCOMPARE(icon->colour(), state);
        QCOMPARE(icon->icon(), cardCodes.isEmpty() ? Icon::verified : Icon::warning);
        QCOMPARE(card.tint(), cardCodes.isEmpty() ? std::nullopt : std::optional(state));
        QCOMPARE(shown(find(card, "codeTip")), !cardCodes.isEmpty());
        QCOMPARE(find(card, "clearMyCodesButton")->isEnabled(), !cardCodes.isEmpty());
        QCOMPARE(text(card, "lampLine"), QStringLiteral("Voyant moteur éteint"));

        setLanguage("en");
        QCOMPARE(text(card, "codeHeadline"), english);
        QCOMPARE(text(card, "lampLine"), QStringLiteral("Check engine light OFF"));
        QCOMPARE(card.title(), QStringLiteral("MY TROUBLE CODES"));
        if (!chips.isEmpty())
            QCOMPARE(texts(*list, "sectionTitle").constLast(),
                     sections.constLast() == QLatin1String("PERMANENTS") ? QStringLiteral("PERMANENT")
                                                                         : QStringLiteral("STORED"));
        else
            QCOMPARE(text(tab, "codesCleanText"), QStringLiteral("NO TROUBLE CODES"));
    }

    void genericCodesShowTheirDescriptionsInBothLanguages() {
        connectCar(LinkStatus::live, scanOf({ecm("P0171"), ecm("P1234")}));
        readNow();
        DiagnosticScreen tab(m_controller->live(), m_controller->connection(), m_controller->codes(),
                             m_controller->tuned(), m_controller->session(), m_controller->changes(),
                             m_shell);
        showAndSettle(tab);
        const auto* list = find(tab, "codeList");
        const QStringList french = texts(*list, "codeDescription");
        QCOMPARE(french.size(), 2);
        QCOMPARE(french[0], QStringLiteral("Mélange trop pauvre (banc 1)"));
        QCOMPARE(french[1], fallbackDescription(QStringLiteral("P1234"))); // a manufacturer code
        setLanguage("en");
        QCOMPARE(texts(*find(tab, "codeList"), "codeDescription").constFirst(),
                 QStringLiteral("System Too Lean (Bank 1)"));
    }

    void readingWithoutALink() {
        DiagnosticScreen tab(m_controller->live(), m_controller->connection(), m_controller->codes(),
                             m_controller->tuned(), m_controller->session(), m_controller->changes(),
                             m_shell);
        SimpleCodeCard card(m_controller->codes(), m_controller->connection(), m_controller->changes(),
                            m_shell);
        showAndSettle(tab);
        showAndSettle(card);
        QVERIFY(!find(tab, "readCodesButton")->isEnabled());
        QVERIFY(!find(tab, "clearCodesButton")->isEnabled());
        QCOMPARE(text(tab, "codesEmpty"), QStringLiteral("Connectez un véhicule pour lire les codes."));
        QCOMPARE(text(card, "codeHeadline"), QStringLiteral("Branchez votre véhicule"));
        QCOMPARE(codeui::colourOf(find<QLabel>(card, "codeHeadline")), theme::text);
        QCOMPARE(find<IconView>(card, "codeStateIcon")->icon(), Icon::help);
        QVERIFY(!shown(find(card, "lampLine")));
        auto* readMine = find<QPushButton>(card, "readMyCodesButton");
        QVERIFY(readMine->isEnabled());
        QVERIFY(!find(card, "clearMyCodesButton")->isEnabled());

        QTest::mouseClick(readMine, Qt::LeftButton);
        QCOMPARE(m_shell.connectionDialogs, 1);

        connectCar(LinkStatus::demo, scanOf({ecm("P0174")}));
        QVERIFY(find(tab, "readCodesButton")->isEnabled());
        QVERIFY(!find(tab, "clearCodesButton")->isEnabled()); // nothing read yet
        QCOMPARE(text(card, "codeHeadline"), QStringLiteral("Appuyez sur « Lire mes codes »"));
        QTest::mouseClick(readMine, Qt::LeftButton);
        QTRY_VERIFY(!m_controller->codes().isBusy());
        QCOMPARE(m_link->reads, 1);
        QCOMPARE(m_shell.connectionDialogs, 1);
        QVERIFY(find(tab, "clearCodesButton")->isEnabled());
    }

    void lampTimeAndBusyStateOnTheTab() {
        // Open before the car connects, so that opening does not read by itself.
        DiagnosticScreen tab(m_controller->live(), m_controller->connection(), m_controller->codes(),
                             m_controller->tuned(), m_controller->session(), m_controller->changes(),
                             m_shell);
        SimpleCodeCard card(m_controller->codes(), m_controller->connection(), m_controller->changes(),
                            m_shell);
        showAndSettle(tab);
        showAndSettle(card);
        connectCar(LinkStatus::live, scanOf({ecm("P0174")}, {}, {}, true));
        QCOMPARE(text(tab, "lampText"), QStringLiteral("VOYANT ?"));
        QCOMPARE(text(tab, "codesEmpty"), QStringLiteral("Lecture des codes…"));
        QVERIFY(!shown(find(tab, "readAt")));

        QTest::mouseClick(find(tab, "readCodesButton"), Qt::LeftButton);
        QVERIFY(m_controller->codes().isBusy());
        QVERIFY(shown(find(tab, "codesBusy")));
        QVERIFY(!find(tab, "readCodesButton")->isEnabled());
        QVERIFY(!find(card, "readMyCodesButton")->isEnabled());
        QCOMPARE(text(card, "codeHeadline"), QStringLiteral("Lecture en cours…"));
        QTRY_VERIFY(!m_controller->codes().isBusy());

        QVERIFY(!shown(find(tab, "codesBusy")));
        QVERIFY(shown(find(tab, "readAt")));
        QCOMPARE(text(tab, "readAt"), QStringLiteral("Lu à 09:05"));
        QCOMPARE(text(tab, "lampText"), QStringLiteral("VOYANT ALLUMÉ"));
        QCOMPARE(codeui::colourOf(find<QLabel>(tab, "lampText")), theme::warning);
        QCOMPARE(find<IconView>(tab, "lampIcon")->colour(), theme::warning);
        QCOMPARE(text(card, "lampLine"), QStringLiteral("Voyant moteur allumé"));
        QVERIFY(!shown(find(tab, "codesMessage")));

        setLanguage("en");
        QCOMPARE(text(tab, "readAt"), QStringLiteral("Read at 09:05"));
        QCOMPARE(text(tab, "lampText"), QStringLiteral("CHECK ENGINE ON"));
        QCOMPARE(find<QPushButton>(tab, "readCodesButton")->text(), QStringLiteral("READ CODES"));
        QCOMPARE(texts(tab, "codeDescription").size(), 1);
    }

    void calibrationCheck() {
        CalibrationPanel panel(m_controller->connection(), m_controller->tuned(), m_controller->session());
        auto* badge = find<Badge>(panel, "compareBadge");
        QCOMPARE(text(panel, "calibrationEmpty"),
                 QStringLiteral("Connectez-vous au véhicule pour lire la carto."));
        QVERIFY(!shown(badge));
        connectCar(LinkStatus::live);
        panel.refresh();
        QCOMPARE(text(panel, "calibrationEmpty"),
                 QStringLiteral("Le calculateur n'a pas donné ses numéros de carto."));

        m_controller->connection().setVehicleIdentity(
            QStringLiteral("1G1ZC5EU7CF214386"),
            {{QStringLiteral("Moteur"),
              {{{}, QStringLiteral("12654321"), QStringLiteral("A1B2C3D4")},
               {{}, QStringLiteral("ZX-88"), {}}},
              {{QStringLiteral("Carburant"), QStringLiteral("12612345"), {}}}},
             {QStringLiteral("Boîte de vitesses"),
              {{{}, QStringLiteral("24259876"), QStringLiteral("5E6F7A8B")}},
              {}}});
        panel.refresh();
        QVERIFY(shown(badge));
        QCOMPARE(badge->text(), QStringLiteral("À COMPARER"));
        QVERIFY(!shown(find(panel, "calibrationEmpty")));
        QCOMPARE(texts(panel, "calibrationModule"), (QStringList{"MOTEUR", "BOÎTE DE VITESSES"}));
        QCOMPARE(texts(panel, "calibrationLeft"),
                 (QStringList{"Cal ID 12654321", "Cal ID ZX-88", "Carburant", "Cal ID 24259876"}));
        QCOMPARE(texts(panel, "calibrationRight"),
                 (QStringList{"CVN A1B2C3D4", "CVN —", "12612345", "CVN 5E6F7A8B"}));
        QVERIFY(text(panel, "calibrationNote").startsWith(QStringLiteral("Ces numéros identifient")));

        setLanguage("en");
        panel.refresh();
        QCOMPARE(panel.title(), QStringLiteral("CALIBRATION CHECK"));
        QCOMPARE(badge->text(), QStringLiteral("TO COMPARE"));
        QVERIFY(text(panel, "calibrationNote").startsWith(QStringLiteral("These numbers identify")));
        // Module names read in French follow the switch, as every other text does.
        QCOMPARE(texts(panel, "calibrationModule"), (QStringList{"ENGINE", "TRANSMISSION"}));
        QVERIFY(!text(panel, "calibrationNote").contains(QStringLiteral("coming soon")));
    }

    void misfireCells_data() {
        QTest::addColumn<QList<MisfireCount>>("counts");
        QTest::addColumn<QList<QColor>>("colours");
        QTest::addColumn<int>("worst"); // 0: none
        QTest::addColumn<QList<double>>("bars");
        QTest::addColumn<QList<int>>("bank1");
        QTest::addColumn<QList<int>>("bank2");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QColor>("summaryColour");

        const QColor g = theme::good, a = theme::warning, r = theme::alert;
        QTest::newRow("0 7 7 2") << QList<MisfireCount>{{1, 0, {}}, {2, 7, {}}, {3, 7, {}}, {4, 2, {}}}
                                 << QList<QColor>{g, r, a, a} << 2 << QList<double>{0, 0.7, 0.7, 0.2}
                                 << QList<int>{1, 3} << QList<int>{2, 4} << "TOTAL 16  ·  CYCLE EN COURS"
                                 << a;
        QTest::newRow("six cylinders, one misfire")
            << QList<MisfireCount>{{1, 0, 2}, {2, 0, 0}, {3, 0, 0}, {4, 1, 3}, {5, 0, 0}, {6, 0, 0}}
            << QList<QColor>{g, g, g, a, g, g} << 4 << QList<double>{0, 0, 0, 0.1, 0, 0}
            << QList<int>{1, 3, 5} << QList<int>{2, 4, 6} << "TOTAL 1  ·  CYCLE EN COURS" << a;
        QTest::newRow("quiet engine")
            << QList<MisfireCount>{{1, 0, {}}, {2, 0, {}}, {3, 0, {}}} << QList<QColor>{g, g, g} << 0
            << QList<double>{0, 0, 0} << QList<int>{1, 3} << QList<int>{2} << "TOTAL 0  ·  CYCLE EN COURS"
            << theme::muted;
    }

    void misfireCells() {
        QFETCH(QList<MisfireCount>, counts);
        QFETCH(QList<QColor>, colours);
        QFETCH(int, worst);
        QFETCH(QList<double>, bars);
        QFETCH(QList<int>, bank1);
        QFETCH(QList<int>, bank2);
        QFETCH(QString, summary);
        QFETCH(QColor, summaryColour);

        connectCar(LinkStatus::live);
        MisfirePanel panel(m_controller->live(), m_controller->connection());
        panel.resize(700, 360);
        showAndSettle(panel);
        m_controller->live().publishMisfires(counts);
        panel.refresh();

        const QList<MisfireCell*> cells = panel.cells();
        QCOMPARE(cells.size(), counts.size());
        for (int i = 0; i < cells.size(); ++i) {
            const MisfireCell& cell = *cells[i];
            QCOMPARE(cell.cylinder(), i + 1);
            QCOMPARE(cell.look().count, counts[i].current);
            QCOMPARE(cell.look().colour, colours[i]);
            QCOMPARE(cell.look().worst, cell.cylinder() == worst);
            QCOMPARE(cell.look().fraction, bars[i]);
            if (bars[i] > 0)
                QVERIFY(cell.shownFraction() < bars[i]); // grows rather than jumps
            QCOMPARE(cell.look().averageText,
                     counts[i].average ? QStringLiteral("moy. %1").arg(*counts[i].average) : QString());
        }
        QCOMPARE(text(panel, "misfireSummary"), summary);
        QCOMPARE(codeui::colourOf(find<QLabel>(panel, "misfireSummary")), summaryColour);

        // Bank 1 is the upper row, bank 2 the lower one, cylinders left to right.
        QCoreApplication::processEvents();
        for (const QList<int>& bank : {bank1, bank2}) {
            for (int i = 1; i < bank.size(); ++i) {
                QCOMPARE(cells[bank[i] - 1]->y(), cells[bank[0] - 1]->y());
                QVERIFY(cells[bank[i] - 1]->x() > cells[bank[i - 1] - 1]->x());
            }
        }
        QVERIFY(cells[bank2[0] - 1]->y() > cells[bank1[0] - 1]->y());
        QCOMPARE(cells[bank2[0] - 1]->x(), cells[bank1[0] - 1]->x());
        QCOMPARE(text(panel, "bankLabel1"), QStringLiteral("BANC 1"));
        QCOMPARE(text(panel, "bankLabel2"), QStringLiteral("BANC 2"));

        setLanguage("en");
        panel.refresh();
        QCOMPARE(text(panel, "bankLabel2"), QStringLiteral("BANK 2"));
        QVERIFY(text(panel, "misfireSummary").endsWith(QStringLiteral("  ·  CURRENT CYCLE")));
    }

    void misfirePanelWithoutCounters_data() {
        QTest::addColumn<LinkStatus>("status");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("message");
        QTest::newRow("demo") << LinkStatus::demo << "LECTURE…"
                              << "Compteurs de ratés (mode 06) non disponibles pour le moment.";
        QTest::newRow("off") << LinkStatus::off << "—"
                             << "Connectez un véhicule.";
    }

    void misfirePanelWithoutCounters() {
        QFETCH(LinkStatus, status);
        QFETCH(QString, summary);
        QFETCH(QString, message);
        m_controller->connection().setStatus(status, QString());
        MisfirePanel panel(m_controller->live(), m_controller->connection());
        QCOMPARE(text(panel, "misfireSummary"), summary);
        QCOMPARE(text(panel, "misfireEmpty"), message);
        QVERIFY(panel.cells().isEmpty());
    }

    // At 1280 x 720 the six codes of a car show whole when no freeze frame
    // needs the room below; with a frame the rows keep their shares.
    void codeListGetsTheRoomItNeeds_data() {
        QTest::addColumn<bool>("withFrame");
        QTest::newRow("no freeze frame") << false;
        QTest::newRow("freeze frame shown") << true;
    }
    void codeListGetsTheRoomItNeeds() {
        QFETCH(bool, withFrame);
        const FreezeFrame frame{QStringLiteral("P0174"), {{QStringLiteral("rpm"), 2140}}};
        // Stored codes bring a frame; pending ones alone do not.
        const QList<TroubleCode> six{ecm("P0171"), ecm("P0174"), ecm("P0300"),
                                     ecm("P0301"), tcm("P0700"), tcm("P0715")};
        connectCar(LinkStatus::live, withFrame ? scanOf(six) : scanOf({}, six), frame);
        DiagnosticScreen tab(m_controller->live(), m_controller->connection(), m_controller->codes(),
                             m_controller->tuned(), m_controller->session(), m_controller->changes(),
                             m_shell);
        tab.resize(1280, 720 - 64);
        showAndSettle(tab);
        QTRY_VERIFY(!m_controller->codes().isBusy());
        tab.refresh();
        QCoreApplication::processEvents();
        tab.refresh();
        QCoreApplication::processEvents();
        auto* list = find<QScrollArea>(tab, "codeList");
        QCOMPARE(list->findChildren<CodeChip*>().size(), 6);
        const int upper = find(tab, "codeCard")->height();
        const int lower = find(tab, "misfirePanel")->height();
        if (withFrame) {
            QVERIFY(shown(find(tab, "freezeFramePanel")));
            // The 6:5 shares of the layout.
            QVERIFY2(std::abs(upper * 5 - lower * 6) <= 11 * 2,
                     qPrintable(QStringLiteral("%1 %2").arg(upper).arg(lower)));
            return;
        }
        // Every code shows whole: nothing left to scroll to.
        QCOMPARE(list->verticalScrollBar()->maximum(), 0);
        QVERIFY(upper > lower);
        // The counters below keep a share of the height.
        QVERIFY(lower >= (720 - 64) * 0.25);
    }

    void freezeFramePanel() {
        const FreezeFrame frame{QStringLiteral("P0174"),
                                {{QStringLiteral("rpm"), 2140},
                                 {QStringLiteral("speed"), 87},
                                 {QStringLiteral("stft1"), 3.1},
                                 {QStringLiteral("ltft2"), 14.1},
                                 {QStringLiteral("timing"), 27.5}}};
        connectCar(LinkStatus::live, scanOf({}, {ecm("P0300")}), frame);
        FreezeFramePanel panel(m_controller->codes());
        panel.resize(600, 300);
        showAndSettle(panel);
        auto* badge = find<Badge>(panel, "freezeFrameCode");
        readNow(); // no stored code: no frame
        panel.refresh();
        QCOMPARE(text(panel, "freezeFrameEmpty"),
                 QStringLiteral("Pas d'arrêt sur image (aucun code mémorisé)."));
        QVERIFY(!shown(badge));

        m_link->scan = scanOf({ecm("P0174")});
        readNow();
        panel.refresh();
        QVERIFY(shown(badge));
        QCOMPARE(badge->text(), QStringLiteral("P0174"));
        QCOMPARE(badge->colour(), theme::alert);
        // The engine conditions, then the mixture under its own heading.
        QCOMPARE(texts(panel, "freezeFrameLabel"),
                 (QStringList{"RÉGIME", "VITESSE", "AVANCE", "STFT B1", "LTFT B2"}));
        QCOMPARE(texts(panel, "freezeFrameValue"),
                 (QStringList{"2140 tr/min", "87 km/h", "27,5 °", "+3,1 %", "+14,1 %"}));
        QCOMPARE(text(panel, "freezeFrameFuelTitle"), QStringLiteral("MÉLANGE"));
        const QList<QLabel*> values = panel.findChildren<QLabel*>(QStringLiteral("freezeFrameValue"));
        QCOMPARE(values[3]->palette().color(QPalette::WindowText), theme::text);
        QCOMPARE(values[4]->palette().color(QPalette::WindowText), theme::warning); // lean beyond 10 %
        QCOMPARE(panel.columns(), 4);
        panel.resize(460, 300);
        QCOMPARE(panel.columns(), 3);

        setLanguage("en");
        panel.refresh();
        QCOMPARE(texts(panel, "freezeFrameValue"),
                 (QStringList{"2140 rpm", "87 km/h", "27.5 °", "+3.1 %", "+14.1 %"}));
        QCOMPARE(text(panel, "freezeFrameFuelTitle"), QStringLiteral("MIXTURE"));
    }

    // Each monitor since the clear and this drive, merged over the modules,
    // under the plain answer and a badge; the modules named at the bottom.
    void readinessPanelShowsEveryMonitor_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("sinceClear"); // replies to 0101 and 0141, headers on
        QTest::addColumn<QString>("thisCycle");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QStringList>("rows"); // monitor=since|cycle
        QTest::addColumn<QString>("modules");
        QTest::newRow("ready, two modules") << "fr"
                                            << "7E8 06 41 01 00 07 21 00 00\r7EA 06 41 01 00 04 00 00 00\r"
                                            << "7E8 06 41 41 00 07 21 20 00\r"
                                            << "Prêt pour le contrôle technique"
                                            << "PRÊT"
                                            << QStringList{"Ratés d'allumage=TERMINÉ|TERMINÉ",
                                                           "Système d'alimentation=TERMINÉ|TERMINÉ",
                                                           "Composants=TERMINÉ|TERMINÉ",
                                                           "Catalyseur=TERMINÉ|TERMINÉ",
                                                           "Catalyseur chauffé=NON GÉRÉ|NON GÉRÉ",
                                                           "Système d'évaporation=NON GÉRÉ|NON GÉRÉ",
                                                           "Air secondaire=NON GÉRÉ|NON GÉRÉ",
                                                           "Fluide de climatisation=NON GÉRÉ|NON GÉRÉ",
                                                           "Sonde à oxygène=TERMINÉ|INCOMPLET",
                                                           "Chauffage sonde à oxygène=NON GÉRÉ|NON GÉRÉ",
                                                           "EGR / distribution variable=NON GÉRÉ|NON GÉRÉ"}
                                            << "Calculateurs : Moteur (ECM) · Boîte (TCM)";
        QTest::newRow("diesel after a clear, English, no drive-cycle answer")
            << "en"
            << "7E8 06 41 01 00 0F 61 61 00\r"
            << "NO DATA\r"
            << "3 monitors not ready yet"
            << "NOT READY"
            << QStringList{"Misfire=COMPLETE|—",
                           "Fuel system=COMPLETE|—",
                           "Components=COMPLETE|—",
                           "NMHC catalyst=INCOMPLETE|—",
                           "NOx / SCR=NOT SUPPORTED|—",
                           "Boost pressure=NOT SUPPORTED|—",
                           "Exhaust gas sensor=INCOMPLETE|—",
                           "Particulate filter=INCOMPLETE|—",
                           "EGR / VVT=NOT SUPPORTED|—"}
            << "Modules: Engine (ECM)";
    }
    void readinessPanelShowsEveryMonitor() {
        QFETCH(QString, lang);
        QFETCH(QString, sinceClear);
        QFETCH(QString, thisCycle);
        QFETCH(QString, headline);
        QFETCH(QString, badge);
        QFETCH(QStringList, rows);
        QFETCH(QString, modules);
        m_controller->setLanguage(lang);
        // Before any car: the codes are read as soon as one is live.
        ReadinessPanel panel(m_controller->codes());
        panel.resize(460, 520);
        showAndSettle(panel);
        QCOMPARE(text(panel, "readinessHeadline"),
                 lang == u"fr" ? QStringLiteral("Lisez les codes pour voir les moniteurs.")
                               : QStringLiteral("Read the codes to see the monitors."));
        QVERIFY(!shown(find(panel, "readinessBadge")));
        QVERIFY(!shown(find(panel, "readinessList")));

        TroubleCodeScan scan = scanOf({});
        scan.readiness = parseReadiness(sinceClear, thisCycle, ObdBus::can11);
        connectCar(LinkStatus::live, scan);
        readNow(); // the panel follows the readings by itself
        QCOMPARE(text(panel, "readinessHeadline"), headline);
        auto* badgeWidget = find<Badge>(panel, "readinessBadge");
        QVERIFY(shown(badgeWidget));
        QCOMPARE(badgeWidget->text(), badge);
        const bool ready = badge == u"PRÊT";
        QCOMPARE(badgeWidget->colour(), ready ? theme::good : theme::warning);
        QCOMPARE(codeui::colourOf(find<QLabel>(panel, "readinessHeadline")),
                 ready ? theme::good : theme::warning);
        QStringList shownRows;
        for (QWidget* row : panel.findChildren<QWidget*>(QStringLiteral("readinessRow")))
            shownRows << text(*row, "readinessMonitor") + u'=' + text(*row, "readinessSinceClear") + u'|' +
                             text(*row, "readinessThisCycle");
        QCOMPARE(shownRows, rows);
        // States in their colours: complete good, incomplete warning, not supported quiet grey.
        for (QWidget* row : panel.findChildren<QWidget*>(QStringLiteral("readinessRow"))) {
            const QString state = text(*row, "readinessSinceClear");
            const QColor colour = codeui::colourOf(find<QLabel>(*row, "readinessSinceClear"));
            if (state == u"TERMINÉ" || state == u"COMPLETE")
                QCOMPARE(colour, theme::good);
            else if (state == u"INCOMPLET" || state == u"INCOMPLETE")
                QCOMPARE(colour, theme::warning);
            else
                QCOMPARE(colour, theme::dimText);
        }
        QCOMPARE(text(panel, "readinessModules"), modules);
        QVERIFY(shown(find(panel, "readinessAdvice")));
    }

    void readinessPanelIsOnTheDiagnosticTab() {
        connectCar(LinkStatus::live, scanOf({}));
        DiagnosticScreen tab(m_controller->live(), m_controller->connection(), m_controller->codes(),
                             m_controller->tuned(), m_controller->session(), m_controller->changes(),
                             m_shell);
        tab.resize(1280, 720);
        showAndSettle(tab);
        auto* panel = find<ReadinessPanel>(tab, "readinessPanel");
        QVERIFY(shown(panel));
        auto* codes = find(tab, "codeCard");
        auto* calibrations = find(tab, "calibrationPanel");
        QCOMPARE(panel->geometry().top(), codes->geometry().top());
        QVERIFY(panel->geometry().left() > codes->geometry().right());
        QVERIFY(calibrations->geometry().left() > panel->geometry().right());
        QVERIFY(panel->width() >= 380);
    }

    // Under the simple card's verdict, after a reading: one answer to the
    // inspection question, ready or how many monitors are not.
    void simpleCardAnswersTheInspectionQuestion_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("sinceClear");
        QTest::addColumn<QString>("answer"); // empty: no answer shown
        QTest::addColumn<QString>("advice"); // a part of it
        QTest::newRow("ready") << "fr"
                               << "7E8 06 41 01 00 07 65 00 00\r"
                               << "Prêt pour le contrôle technique"
                               << "Tous les autotests antipollution sont terminés.";
        QTest::newRow("ready, English") << "en"
                                        << "7E8 06 41 01 00 07 65 00 00\r"
                                        << "Ready for the inspection"
                                        << "Every emissions self-test is complete.";
        QTest::newRow("two not ready") << "fr"
                                       << "7E8 06 41 01 00 07 65 24 00\r"
                                       << "2 moniteurs pas encore prêts"
                                       << "roulez normalement quelques jours";
        QTest::newRow("one not ready, English") << "en"
                                                << "7E8 06 41 01 00 07 65 01 00\r"
                                                << "1 monitor not ready yet"
                                                << "drive normally for a few days";
        QTest::newRow("lamp on") << "en"
                                 << "7E8 06 41 01 81 07 65 00 00\r"
                                 << "Check engine light on: not ready for the inspection"
                                 << "have it repaired";
        QTest::newRow("a car without readiness") << "fr"
                                                 << "NO DATA\r"
                                                 << ""
                                                 << "";
    }
    void simpleCardAnswersTheInspectionQuestion() {
        QFETCH(QString, lang);
        QFETCH(QString, sinceClear);
        QFETCH(QString, answer);
        QFETCH(QString, advice);
        m_controller->setLanguage(lang);
        connectCar(LinkStatus::live, scanOf({ecm("P0420")}));
        m_link->scan.readiness = parseReadiness(sinceClear, {}, ObdBus::can11);
        SimpleCodeCard card(m_controller->codes(), m_controller->connection(), m_controller->changes(),
                            m_shell);
        card.resize(460, 640);
        QVERIFY(!find(card, "readinessAnswer")->isVisibleTo(&card)); // nothing to answer before a reading
        showAndSettle(card);
        QTRY_VERIFY(m_controller->codes().lastScan().has_value()); // read on opening
        QTRY_VERIFY(!m_controller->codes().isBusy());
        QCOMPARE(shown(find(card, "readinessAnswer")), !answer.isEmpty());
        if (answer.isEmpty())
            return;
        QCOMPARE(text(card, "inspectionAnswer"), answer);
        QVERIFY2(text(card, "inspectionAdvice").contains(advice), qPrintable(text(card, "inspectionAdvice")));
        const bool ready = advice.endsWith(u'.') && !answer.contains(u"light");
        const QColor colour = ready ? theme::good : theme::warning;
        QCOMPARE(codeui::colourOf(find<QLabel>(card, "inspectionAnswer")), colour);
        QCOMPARE(find<IconView>(card, "inspectionIcon")->icon(), ready ? Icon::verified : Icon::warning);
    }

    // The confirmation names the monitors a clear would reset, after the
    // warning about them; with none complete it keeps its five lines.
    void clearConfirmationNamesTheMonitorsItResets_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("sinceClear");
        QTest::addColumn<QString>("resetLine"); // empty: five lines
        QTest::newRow("four complete")
            << "fr"
            << "7E8 06 41 01 81 07 65 00 00\r"
            << "• Moniteurs terminés qui seront remis à zéro : Catalyseur, Système "
               "d'évaporation, Sonde à oxygène, Chauffage sonde à oxygène.";
        QTest::newRow("two complete, two modules, English")
            << "en"
            << "7E8 06 41 01 81 07 21 01 00\r7E9 06 41 01 00 00 80 00 00\r"
            << "• Complete monitors that will be reset: Oxygen sensor, EGR / VVT.";
        QTest::newRow("none complete") << "fr"
                                       << "7E8 06 41 01 81 07 65 65 00\r"
                                       << "";
    }
    void clearConfirmationNamesTheMonitorsItResets() {
        QFETCH(QString, lang);
        QFETCH(QString, sinceClear);
        QFETCH(QString, resetLine);
        m_controller->setLanguage(lang);
        connectCar(LinkStatus::live, scanOf({ecm("P0174")}));
        m_link->scan.readiness = parseReadiness(sinceClear, {}, ObdBus::can11);
        readNow();
        DiagnosticScreen tab(m_controller->live(), m_controller->connection(), m_controller->codes(),
                             m_controller->tuned(), m_controller->session(), m_controller->changes(),
                             m_shell);
        tab.resize(1280, 720);
        showAndSettle(tab);
        QTest::mouseClick(find(tab, "clearCodesButton"), Qt::LeftButton);
        QPointer<Overlay> dialog = find<Overlay>(tab, "clearCodesDialog");
        const QStringList lines = text(*dialog, "clearDialogBody").split(u'\n');
        if (resetLine.isEmpty()) {
            QCOMPARE(lines.size(), 5);
        } else {
            QCOMPARE(lines.size(), 6);
            QVERIFY(
                lines[2].contains(lang == u"fr" ? QStringLiteral("moniteurs") : QStringLiteral("monitors")));
            QCOMPARE(lines[3], resetLine);
        }
        QTest::mouseClick(find(*dialog, "cancelClearButton"), Qt::LeftButton);
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(m_link->clears, 0);
    }

    void clearWithConfirmation_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("vin");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("answer"); // a button, "Escape" or "beside"
        QTest::addColumn<bool>("dropLink");
        QTest::addColumn<bool>("hideScreen");
        QTest::addColumn<int>("clears");
        QTest::addColumn<QString>("notice"); // empty: none

        QTest::newRow("accepted") << "fr"
                                  << "" << true << "confirmClearButton" << false << false << 1
                                  << "Codes effacés.";
        QTest::newRow("accepted, English")
            << "en"
            << "" << true << "confirmClearButton" << false << false << 1 << "Codes cleared.";
        QTest::newRow("refused by the engine module")
            << "fr"
            << "1G1ZC5EU7CF214386" << false << "confirmClearButton" << false << false << 1
            << "Le calculateur a refusé l'effacement (moteur à l'arrêt, contact mis ?)";
        QTest::newRow("refused by the security gateway")
            << "fr"
            << "2C3CDXHG5JH123456" << false << "confirmClearButton" << false << false << 1
            << "Effacement refusé : depuis 2018, les Dodge, RAM, Jeep et Chrysler ont une passerelle de "
               "sécurité (SGW) qui bloque l'effacement des codes par les outils non autorisés. La lecture "
               "des "
               "codes fonctionne. Contactez QEM pour l'effacement.";
        QTest::newRow("refused, English")
            << "en"
            << "2C3CDXHG5HH123456" << false << "confirmClearButton" << false << false << 1
            << "The ECU refused to clear the codes (engine off, ignition on?)";
        QTest::newRow("link gone before confirming")
            << "fr"
            << "" << true << "confirmClearButton" << true << false << 0 << "Effacement refusé.";
        QTest::newRow("screen closed meanwhile")
            << "fr"
            << "" << true << "confirmClearButton" << false << true << 1 << "";
        QTest::newRow("cancelled") << "fr"
                                   << "" << true << "cancelClearButton" << false << false << 0 << "";
        QTest::newRow("Escape cancels") << "fr"
                                        << "" << true << "Escape" << false << false << 0 << "";
        QTest::newRow("a click beside it cancels") << "fr"
                                                   << "" << true << "beside" << false << false << 0 << "";
    }

    void clearWithConfirmation() {
        QFETCH(QString, language);
        QFETCH(QString, vin);
        QFETCH(bool, accepted);
        QFETCH(QString, answer);
        QFETCH(bool, dropLink);
        QFETCH(bool, hideScreen);
        QFETCH(int, clears);
        QFETCH(QString, notice);

        m_controller->setLanguage(language);
        connectCar(LinkStatus::live, scanOf({ecm("P0174")}));
        m_link->acceptClear = accepted;
        m_controller->connection().setVehicleIdentity(vin.isEmpty() ? std::nullopt : std::optional(vin), {});
        readNow();
        FakeLink* link = m_link;
        DiagnosticScreen tab(m_controller->live(), m_controller->connection(), m_controller->codes(),
                             m_controller->tuned(), m_controller->session(), m_controller->changes(),
                             m_shell);
        tab.resize(1280, 720); // a window's size: the tab shares its width among three cards
        showAndSettle(tab);

        QTest::mouseClick(find(tab, "clearCodesButton"), Qt::LeftButton);
        QPointer<Overlay> dialog = find<Overlay>(tab, "clearCodesDialog");
        QVERIFY(dialog->isVisible());
        const bool english = language == QLatin1String("en");
        QCOMPARE(dialog->windowTitle(), english ? QStringLiteral("Clear the trouble codes?")
                                                : QStringLiteral("Effacer les codes défaut ?"));
        const QStringList lines = text(*dialog, "clearDialogBody").split(u'\n');
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines.first(), english ? QStringLiteral("• Engine OFF, ignition ON.")
                                        : QStringLiteral("• Moteur à l'ARRÊT, contact mis."));
        QCOMPARE(lines.last(), english
                                   ? QStringLiteral("• If the fault is still there, the code will come back.")
                                   : QStringLiteral("• Si le défaut est toujours là, le code reviendra."));
        QCOMPARE(find<QPushButton>(*dialog, "cancelClearButton")->text(),
                 english ? QStringLiteral("CANCEL") : QStringLiteral("ANNULER"));
        QCOMPARE(find<QPushButton>(*dialog, "confirmClearButton")->text(),
                 english ? QStringLiteral("CLEAR") : QStringLiteral("EFFACER"));
        QCOMPARE(link->clears, 0);

        if (dropLink)
            m_controller->connection().setLink(nullptr);
        if (answer == QLatin1String("Escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (answer == QLatin1String("beside"))
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        else
            QTest::mouseClick(find(*dialog, answer), Qt::LeftButton);
        if (hideScreen)
            tab.hide();
        QTRY_VERIFY(dialog.isNull());
        QTRY_VERIFY(!m_controller->codes().isBusy());

        if (!dropLink) {
            QCOMPARE(link->clears, clears);
            QCOMPARE(link->reads, 1 + clears); // read again after clearing
        }
        QCOMPARE(m_shell.notices, notice.isEmpty() ? QStringList{} : QStringList{notice});
        if (!notice.isEmpty())
            QCOMPARE(m_shell.durations.constFirst(), 4000ms);
        if (!accepted) // the refusal stays on the tab after the reading that follows it
            QCOMPARE(text(tab, "codesMessage"), notice);
        QCOMPARE(shown(find(tab, "codesMessage")), !accepted && !hideScreen);
    }

    void demoCarThroughReadingAndClearing() {
        AppController::Timings timings;
        timings.tick = 5ms;
        timings.demo.tick = 5ms;
        timings.demo.readCodes = 20ms;
        timings.demo.clearCodes = 20ms;
        makeController(timings);
        qem_test::await(m_controller->connection().startDemo());
        DiagnosticScreen tab(m_controller->live(), m_controller->connection(), m_controller->codes(),
                             m_controller->tuned(), m_controller->session(), m_controller->changes(),
                             m_shell);
        tab.resize(1600, 800);
        showAndSettle(tab);

        QTRY_VERIFY(m_controller->codes().lastScan() && !m_controller->codes().isBusy());
        QTRY_COMPARE(texts(tab, "sectionTitle"), (QStringList{"MÉMORISÉS", "EN ATTENTE"}));
        QStringList codes;
        for (const CodeChip* chip : tab.findChildren<CodeChip*>())
            codes << chip->code();
        QCOMPARE(codes, (QStringList{"P0174", "P0307"}));
        QCOMPARE(find<Badge>(tab, "freezeFrameCode")->text(), QStringLiteral("P0174"));
        QVERIFY(texts(tab, "calibrationRight").contains(QStringLiteral("CVN A1B2C3D4")));
        // The demo car publishes its counters only to a viewer: the open tab is one.
        QTRY_COMPARE(tab.findChildren<MisfireCell*>().size(), DemoSimulator::kCylinders);

        QTest::mouseClick(find(tab, "clearCodesButton"), Qt::LeftButton);
        QTest::mouseClick(find(*find<Overlay>(tab, "clearCodesDialog"), "confirmClearButton"),
                          Qt::LeftButton);
        QTRY_COMPARE(m_shell.notices, QStringList{QStringLiteral("Codes effacés.")});
        QTRY_VERIFY(shown(find(tab, "codesClean")));
        QCOMPARE(text(tab, "codesCleanText"), QStringLiteral("AUCUN CODE DÉFAUT"));
        QCOMPARE(text(tab, "lampText"), QStringLiteral("VOYANT ÉTEINT"));
        QVERIFY(shown(find(tab, "freezeFrameEmpty")));
    }
};

class ThemedApplication : public QApplication {
public:
    ThemedApplication(int& argc, char** argv) : QApplication(argc, argv) { theme::apply(*this); }
};

QEM_TEST_MAIN_WITH(ThemedApplication, TestDiagnosticScreen)
#include "test_diagnostic_screen.moc"
