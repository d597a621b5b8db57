#include "await.h"
#include "connection/vehicle_connection.h"
#include "core/texts.h"
#include "recording/log_store.h"
#include "recording/recorder.h"
#include "shell/app_controller.h"
#include "shell/ui/root_view.h"
#include "test_files.h"
#include "test_main.h"
#include "ui/overlay.h"
#include "ui/theme.h"
#include "widget_find.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedLayout>
#include <memory>

class TestRootView : public QObject {
    Q_OBJECT

    // A first start, the window shown and the demo car connected.
    static std::unique_ptr<RootView> windowOnTheDemo() {
        qem_test::clearDataFolder();
        auto view = std::make_unique<RootView>(QStringList());
        view->resize(1000, 700);
        view->show();
        qem_test::await(view->controller().waitInitialised());
        qem_test::await(view->controller().connection().startDemo());
        return view;
    }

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

    void closingSavesTheDriveOrAsksBeforeLosingIt_data() {
        QTest::addColumn<bool>("folderBroken");
        QTest::addColumn<QString>("answer");
        QTest::newRow("saved on the way out") << false << QString();
        QTest::newRow("cannot be saved, the user stays") << true << QStringLiteral("stayButton");
        QTest::newRow("cannot be saved, the user quits") << true << QStringLiteral("quitAnywayButton");
        // Losing drives takes a deliberate click: the keyboard and a stray click stay.
        QTest::newRow("cannot be saved, Enter stays") << true << QStringLiteral("Enter");
        QTest::newRow("cannot be saved, Escape stays") << true << QStringLiteral("Escape");
        QTest::newRow("cannot be saved, a click beside it stays") << true << QStringLiteral("beside");
    }
    void closingSavesTheDriveOrAsksBeforeLosingIt() {
        QFETCH(bool, folderBroken);
        QFETCH(QString, answer);
        const std::unique_ptr<RootView> shown = windowOnTheDemo();
        RootView& view = *shown;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        AppController& controller = view.controller();
        qem_test::await(controller.recorder().startRecording());
        QVERIFY(controller.recorder().isRecording());
        const QString logs = qem_test::dataFilePath("Logs");
        if (folderBroken) {
            // The Logs folder is gone and a file stands in its place.
            QVERIFY(QDir(logs).removeRecursively());
            qem_test::writeFile(logs, "not a folder");
        }

        if (!folderBroken) {
            QVERIFY(view.close());
            QVERIFY(!controller.recorder().isRecording());
            QCOMPARE(controller.logs().logs().size(), 1);
            QVERIFY(!view.findChild<Overlay*>(QStringLiteral("loseDrivesDialog")));
            return;
        }
        // The window stays and says what would be lost.
        QVERIFY(!view.close());
        QVERIFY(view.isVisible());
        QCOMPARE(controller.recorder().unsavedCount(), 1);
        auto* dialog = view.findChild<Overlay*>(QStringLiteral("loseDrivesDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(
            qem_test::find<QLabel>(*dialog, QStringLiteral("loseDrivesBody"))->text(),
            QStringLiteral("1 enregistrement n'a pas pu être sauvegardé : il sera perdu si vous quittez."));
        QVERIFY(qem_test::find<QLabel>(*dialog, QStringLiteral("loseDrivesReason"))
                    ->text()
                    .contains(QStringLiteral("L'enregistrement est gardé")));
        if (const QString folder = qEnvironmentVariable("QEM_SHOT_DIR"); !folder.isEmpty())
            view.grab().save(folder + QStringLiteral("/lose-drives-dialog.png"));
        // Asked again while it shows: still one dialog.
        QVERIFY(!view.close());
        QCOMPARE(view.findChildren<Overlay*>(QStringLiteral("loseDrivesDialog")).size(), 1);

        if (answer == QLatin1String("Enter"))
            QTest::keyClick(dialog, Qt::Key_Return);
        else if (answer == QLatin1String("Escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (answer == QLatin1String("beside"))
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
        else
            qem_test::find<QPushButton>(*dialog, answer)->click();
        if (answer == QStringLiteral("quitAnywayButton")) {
            QTRY_VERIFY(!view.isVisible());
            QVERIFY(QFile::remove(logs));
            return;
        }
        QTRY_VERIFY(!view.findChild<Overlay*>(QStringLiteral("loseDrivesDialog")));
        QVERIFY(view.isVisible());
        QCOMPARE(controller.recorder().unsavedCount(), 1);
        // Room again: the next close saves it and goes.
        QVERIFY(QFile::remove(logs));
        QVERIFY(view.close());
        QCOMPARE(controller.recorder().unsavedCount(), 0);
        QCOMPARE(controller.logs().logs().size(), 1);
    }

    // The session ends (shutdown, logout, a termination signal): the running
    // drive and the one kept after a failed write are written, and the
    // window then closes without a question nobody is there to answer.
    void theEndOfTheSessionWritesTheRunningAndKeptDrives_data() {
        QTest::addColumn<bool>("roomAgain");
        QTest::newRow("the folder is back: both written") << true;
        QTest::newRow("still broken: the window goes all the same") << false;
    }
    void theEndOfTheSessionWritesTheRunningAndKeptDrives() {
        QFETCH(bool, roomAgain);
        const std::unique_ptr<RootView> shown = windowOnTheDemo();
        RootView& view = *shown;
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        AppController& controller = view.controller();
        const QString logs = qem_test::dataFilePath("Logs");
        QVERIFY(QDir(logs).removeRecursively());
        qem_test::writeFile(logs, "not a folder");
        qem_test::await(controller.recorder().startRecording());
        QVERIFY_THROWS_EXCEPTION(LogWriteError, qem_test::await(controller.recorder().stopRecording()));
        QCOMPARE(controller.recorder().unsavedCount(), 1);
        qem_test::await(controller.recorder().startRecording());
        QVERIFY(controller.recorder().isRecording());
        if (roomAgain)
            QVERIFY(QFile::remove(logs));

        view.endSession();
        QVERIFY(!controller.recorder().isRecording());
        QCOMPARE(controller.recorder().unsavedCount(), roomAgain ? 0 : 2);
        QCOMPARE(controller.logs().logs().size(), roomAgain ? 2 : 0);
        QVERIFY(view.close());
        QVERIFY(!view.findChild<Overlay*>(QStringLiteral("loseDrivesDialog")));
        if (!roomAgain)
            QVERIFY(QFile::remove(logs));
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
