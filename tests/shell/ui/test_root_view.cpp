#include "core/texts.h"
#include "shell/app_controller.h"
#include "shell/ui/root_view.h"
#include "test_main.h"
#include "ui/theme.h"

#include <QApplication>
#include <QSignalSpy>
#include <QStackedLayout>

class TestRootView : public QObject {
    Q_OBJECT
private slots:
    void showsMainAreaOnceInitialised() {
        RootView view({QStringLiteral("--demo")});
        view.resize(800, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(view.controller().isInitialised());
        QCOMPARE(view.controller().arguments(), QStringList{QStringLiteral("--demo")});
        auto* stack = view.findChild<QStackedLayout*>();
        QVERIFY(stack);
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("mainArea"));
    }

    void languageChangeAsksScreensForTheirTexts() {
        RootView view({});
        QSignalSpy retranslate(&view, &RootView::retranslate);
        view.controller().setLanguage(QStringLiteral("en"));
        QCOMPARE(retranslate.count(), 1);
        view.controller().setLanguage(QStringLiteral("en"));
        QCOMPARE(retranslate.count(), 1);
        view.controller().setLanguage(QStringLiteral("fr"));
        QCOMPARE(retranslate.count(), 2);
    }

    void windowIsDarkWithThemeColours() {
        RootView view({});
        view.resize(200, 100);
        const QImage frame = view.grab().toImage();
        QCOMPARE(frame.pixelColor(100, 50), theme::background);
    }
};

class ThemedApplication : public QApplication {
public:
    ThemedApplication(int& argc, char** argv) : QApplication(argc, argv) { theme::apply(*this); }
};

QEM_TEST_MAIN_WITH(ThemedApplication, TestRootView)
#include "test_root_view.moc"
