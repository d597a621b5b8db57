#include "core/journals.h"
#include "core/texts.h"
#include "guarded_application.h"
#include "host_options.h"
#include "main_window.h"
#include "test_files.h"
#include "test_main.h"
#include "window_icon.h"

#include <QTimer>

Q_DECLARE_METATYPE(HostOptions)

namespace {
// Throws from its event handler, as a faulty screen would.
class FaultyReceiver : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User)
            throw std::runtime_error("fault in an event handler");
        return QObject::event(event);
    }
};
} // namespace

class TestHost : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data() {
        using namespace std::chrono_literals;
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("screenshot");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<QStringList>("forModule");
        QTest::addColumn<bool>("usable");
        QTest::newRow("nothing") << QStringList{} << QString() << 800 << QStringList{} << true;
        QTest::newRow("module arguments in order, UTF-8 kept")
            << QStringList{"--demo", "--port", "/dev/ttyUSB0", "é"} << QString() << 800
            << QStringList{"--demo", "--port", "/dev/ttyUSB0", "é"} << true;
        QTest::newRow("screenshot taken out") << QStringList{"--demo", "--screenshot", "a b.png", "x"}
                                              << "a b.png" << 800 << QStringList{"--demo", "x"} << true;
        QTest::newRow("screenshot delay")
            << QStringList{"--screenshot-delay", "2000", "--screenshot", "s.png"} << "s.png" << 2000
            << QStringList{} << true;
        QTest::newRow("screenshot without path")
            << QStringList{"--screenshot"} << QString() << 800 << QStringList{} << false;
        QTest::newRow("bad delay") << QStringList{"--screenshot-delay", "soon"} << QString() << 800
                                   << QStringList{} << false;
        QTest::newRow("window size taken out") << QStringList{"--window-size", "1280x720", "--demo"}
                                               << QString() << 800 << QStringList{"--demo"} << true;
        for (const char* bad : {"1280", "1280x", "x720", "big", "100x100"})
            QTest::newRow(qPrintable(QStringLiteral("bad window size %1").arg(QLatin1String(bad))))
                << QStringList{"--window-size", bad} << QString() << 800 << QStringList{} << false;
        QTest::newRow("window size without value")
            << QStringList{"--window-size"} << QString() << 800 << QStringList{} << false;
        QTest::newRow("clicks taken out")
            << QStringList{"--click", "recButton@1500", "--demo", "--click", "tab2@0"} << QString() << 800
            << QStringList{"--demo"} << true;
        for (const char* bad : {"recButton", "recButton@", "@100", "recButton@soon", "recButton@-5"})
            QTest::newRow(qPrintable(QStringLiteral("bad click %1").arg(QLatin1String(bad))))
                << QStringList{"--click", bad} << QString() << 800 << QStringList{} << false;
        QTest::newRow("quit after first frame taken out")
            << QStringList{"--demo", "--quit-after-first-frame"} << QString() << 800 << QStringList{"--demo"}
            << true;
        QTest::newRow("click without value")
            << QStringList{"--click"} << QString() << 800 << QStringList{} << false;
    }

    void commandLine() {
        using namespace std::chrono_literals;
        QFETCH(QStringList, arguments);
        QFETCH(QString, screenshot);
        QFETCH(int, delayMs);
        QFETCH(QStringList, forModule);
        QFETCH(bool, usable);
        const HostOptions options = parseHostOptions(arguments);
        QCOMPARE(options.error.isEmpty(), usable);
        if (!usable)
            return;
        QCOMPARE(options.screenshotPath.value_or(QString()), screenshot);
        QCOMPARE(options.screenshotDelay.count(), delayMs);
        QCOMPARE(options.moduleArguments, forModule);
        QCOMPARE(options.windowSize.has_value(), arguments.contains(QStringLiteral("--window-size")));
        if (options.windowSize)
            QCOMPARE(*options.windowSize, QSize(1280, 720));
        QCOMPARE(options.quitAfterFirstFrame, arguments.contains(QStringLiteral("--quit-after-first-frame")));
        if (arguments.contains(QStringLiteral("--click")))
            QCOMPARE(options.clicks, (QList<ScheduledClick>{{QStringLiteral("recButton"), 1500ms},
                                                            {QStringLiteral("tab2"), 0ms}}));
        else
            QVERIFY(options.clicks.isEmpty());
    }

    void helpAndVersionNeedNoWindow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("version");
        QTest::newRow("--help") << QStringList{"--help"} << true << false;
        QTest::newRow("-h among others") << QStringList{"--demo", "-h"} << true << false;
        QTest::newRow("--version") << QStringList{"--version"} << false << true;
        QTest::newRow("neither") << QStringList{"--demo"} << false << false;
    }
    void helpAndVersionNeedNoWindow() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, help);
        QFETCH(bool, version);
        const HostOptions options = parseHostOptions(arguments);
        QCOMPARE(options.help, help);
        QCOMPARE(options.version, version);
        QVERIFY(options.error.isEmpty());
        QVERIFY(!options.moduleArguments.contains(QStringLiteral("--help")));
        QVERIFY(!options.moduleArguments.contains(QStringLiteral("--version")));
    }

    void usageListsEveryOptionInBothLanguages() {
        for (const char* language : {"fr", "en"}) {
            applyLanguage(QString::fromLatin1(language));
            const QString usage = hostUsageText();
            for (const char* option :
                 {"--demo", "--open-log", "--key", "--window-size", "--screenshot", "--screenshot-delay",
                  "--click", "--quit-after-first-frame", "--version", "--help", "xvfb-run"})
                QVERIFY2(usage.contains(QLatin1String(option)), option);
        }
        QVERIFY(hostUsageText().startsWith(QStringLiteral("qem_obd — OBD-II diagnostics")));
        applyLanguage(QStringLiteral("fr"));
        QVERIFY(hostUsageText().contains(QStringLiteral("Usage : qem_obd [options]")));
        QCOMPARE(hostVersionText(), QStringLiteral("qem_obd (QEM Zoro) 1.0.0"));
    }

    void withoutADisplayTheProgramSaysHowToRunHeadless_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("set");
        QTest::addColumn<bool>("missing");
        QTest::newRow("nothing set") << QStringList{} << QStringList{} << true;
        QTest::newRow("X11") << QStringList{} << QStringList{"DISPLAY"} << false;
        QTest::newRow("Wayland") << QStringList{} << QStringList{"WAYLAND_DISPLAY"} << false;
        QTest::newRow("Qt platform chosen") << QStringList{} << QStringList{"QT_QPA_PLATFORM"} << false;
        QTest::newRow("-platform argument")
            << QStringList{"-platform", "offscreen"} << QStringList{} << false;
    }
    void withoutADisplayTheProgramSaysHowToRunHeadless() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, set);
        QFETCH(bool, missing);
        const auto environment = [&set](const char* name) {
            return set.contains(QLatin1String(name)) ? QStringLiteral("x") : QString();
        };
        const std::optional<QString> text = missingDisplayText(arguments, environment);
        QCOMPARE(text.has_value(), missing);
        if (text) {
            QVERIFY(text->startsWith(QStringLiteral("qem_obd a besoin d'une session de bureau")));
            QVERIFY(text->contains(QStringLiteral("xvfb-run -a qem_obd")));
            QVERIFY(text->contains(QStringLiteral("QT_QPA_PLATFORM=offscreen")));
        }
    }

    void windowHasTitleAndInitialGeometry() {
        MainWindow window(new QWidget);
        QCOMPARE(window.windowTitle(), QStringLiteral("QEM Zoro - Z85 Ovev"));
        QCOMPARE(window.geometry(), QRect(10, 10, 1600, 900));
        QVERIFY(!window.isVisible());
        window.showAfterFirstFrame();
        QVERIFY(window.isVisible());
        QVERIFY(window.windowState() & Qt::WindowMaximized);
    }

    // Every size the window system asks for is drawn from the nearest picture
    // that is not smaller.
    void windowIconGivesEachSizeAskedFor_data() {
        QTest::addColumn<int>("side");
        for (const int side : {16, 20, 48, 100, 256, 512})
            QTest::addRow("%d px", side) << side;
    }

    void windowIconGivesEachSizeAskedFor() {
        QFETCH(int, side);
        const QIcon icon = windowIcon();
        QCOMPARE(icon.availableSizes(),
                 (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
        const QImage image = icon.pixmap(QSize(side, side)).toImage();
        QCOMPARE(image.size(), QSize(std::min(side, 256), std::min(side, 256)));
        // The picture's middle is drawn, not left transparent.
        QVERIFY(qAlpha(image.pixel(image.width() / 2, image.height() / 2)) > 0);
    }

    void eventHandlerFaultIsCapturedAndProgramGoesOn() {
        qem_test::clearDataFolder();
        FaultyReceiver receiver;
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        bool stillRunning = false;
        QTimer::singleShot(10, [&stillRunning] { stillRunning = true; });
        QTRY_VERIFY(stillRunning);
        QVERIFY(readJournal(QLatin1String(kErrorsJournal))
                    .contains(QStringLiteral("  fault in an event handler\n")));
    }
};

QEM_TEST_MAIN_WITH(GuardedApplication, TestHost)
#include "test_host.moc"
