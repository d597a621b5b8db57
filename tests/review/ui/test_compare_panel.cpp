#include "await.h"
#include "core/texts.h"
#include "review/drive_review.h"
#include "review/ui/compare_panel.h"
#include "review/ui/drive_plot.h"
#include "review/ui/review_window.h"
#include "review_fixtures.h"
#include "test_main.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace qem_test;

// Comparing two drives in the review: the other log chosen, the offset typed
// and aligned at the cursor, the table of both drives over the visible range.
class TestComparePanel : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_base;
    QString m_other;

private slots:
    void initTestCase() {
        m_base = writeReviewLog(m_dir.filePath("base"), std::nullopt).path;
        m_other = writeReviewLog(m_dir.filePath("other"), std::nullopt, trimDrive()).path;
    }

    void theComparisonFollowsTheOffsetAndTheView() {
        DriveReview review;
        await(review.open(m_base));
        ComparePanel panel(review, [this](QWidget*) { return m_other; });
        QVERIFY(panel.table()->isHidden());
        panel.chooseOther();
        QTRY_VERIFY(review.overlay());
        QVERIFY(!panel.table()->isHidden());
        QCOMPARE(panel.table()->rowCount(), 2); // rpm and lambda are shared
        QVERIFY(panel.findChild<QLabel*>("compareOther")->text().contains("2 voies communes"));
        // The cursor at 1 s, no offset: 2500 rpm against 2100.
        review.view().setCursor(1.0);
        review.viewChanged();
        QCOMPARE(panel.table()->item(0, 7)->text(), QStringLiteral("2500"));
        QCOMPARE(panel.table()->item(0, 8)->text(), QStringLiteral("2100"));
        QCOMPARE(panel.table()->item(0, 9)->text(), QStringLiteral("-400"));
        // Typed: the other drive two seconds later.
        auto* offset = panel.findChild<QLineEdit*>("compareOffset");
        offset->setText("2");
        emit offset->editingFinished();
        QCOMPARE(review.overlay()->offset(), 2.0);
        review.view().setCursor(3.0);
        review.viewChanged();
        QCOMPARE(panel.table()->item(0, 8)->text(), QStringLiteral("2100"));
        QCOMPARE(offset->text(), QStringLiteral("2,0 s"));
        // Aligned at the cursor: the other drive starts there.
        review.view().setCursor(1.5);
        panel.findChild<QPushButton*>("compareAlign")->click();
        QCOMPARE(review.overlay()->offset(), 1.5);
        // The visible range's statistics: 1 s to 3 s, the other drive's 0 to 2 s with an offset of 1 s.
        review.overlay()->setOffset(1.0);
        review.view().setRange(1.0, 3.0);
        review.viewChanged();
        QCOMPARE(panel.table()->item(0, 3)->text(), QStringLiteral("2500")); // min
        QCOMPARE(panel.table()->item(0, 4)->text(), QStringLiteral("1000")); // min 2
        QCOMPARE(panel.table()->item(0, 6)->text(), QStringLiteral("3000")); // max 2
        QCOMPARE(panel.table()->item(0, 2)->text(), QStringLiteral("1920")); // mean 2
        panel.findChild<QPushButton*>("compareClose")->click();
        QVERIFY(!review.overlay());
        QVERIFY(panel.table()->isHidden());
    }

    // Ctrl-drag on the plots slides the compared drive; a plain drag still pans.
    void aCtrlDragSlidesTheOtherDrive() {
        DriveReview review;
        await(review.open(m_base));
        review.setOverlay(std::make_shared<const Drive>(
            driveFromJson(QByteArray::fromStdString(logObject(trimDrive()).dump()))));
        DrivePlot plot(review);
        plot.resize(900, 500);
        plot.show();
        QVERIFY(QTest::qWaitForWindowExposed(&plot));
        const double secondsPerPixel =
            (review.view().end() - review.view().start()) / plot.plotRect().width();
        const QPoint from = plot.plotRect().center().toPoint();
        QTest::mousePress(&plot, Qt::LeftButton, Qt::ControlModifier, from);
        QTest::mouseMove(&plot, from + QPoint(100, 0));
        QTest::mouseRelease(&plot, Qt::LeftButton, Qt::ControlModifier, from + QPoint(100, 0));
        QVERIFY2(std::abs(review.overlay()->offset() - 100 * secondsPerPixel) < 1e-9,
                 qPrintable(QString::number(review.overlay()->offset())));
        QCOMPARE(review.view().start(), 0.0); // the view did not pan
    }

    void aDriveThatDoesNotOpenIsTold() {
        DriveReview review;
        await(review.open(m_base));
        await(review.openOverlay(m_dir.filePath("nowhere.qemlog")));
        QVERIFY(!review.overlay());
        QVERIFY(!review.overlayProblem().isEmpty());
        // Another drive under review: the overlay laid over the first goes.
        review.setOverlay(review.sharedDrive());
        QVERIFY(review.overlay());
        await(review.open(m_other));
        QVERIFY(!review.overlay());
    }

    // QEM_SCREENSHOT_DIR set: the review of two overlaid drives, in both languages.
    void screenshots() {
        const QString folder = qEnvironmentVariable("QEM_SCREENSHOT_DIR");
        const QString base = qEnvironmentVariable("QEM_COMPARE_BASE");
        const QString other = qEnvironmentVariable("QEM_COMPARE_OTHER");
        if (folder.isEmpty() || base.isEmpty() || other.isEmpty())
            QSKIP(
                "QEM_SCREENSHOT_DIR, QEM_COMPARE_BASE and QEM_COMPARE_OTHER name the pictures and the logs");
        theme::apply(*qApp);
        for (const QString& language : {QStringLiteral("fr"), QStringLiteral("en")}) {
            applyLanguage(language);
            DriveReview review(qEnvironmentVariable("QEM_COMPARE_KEY"));
            ReviewWindow window(review);
            window.resize(1600, 900);
            window.show();
            await(review.open(base));
            await(review.openOverlay(other));
            QVERIFY2(review.overlay(), qPrintable(review.overlayProblem()));
            review.overlay()->setOffset(4.0);
            review.view().setCursor(12.0);
            review.viewChanged();
            QTest::qWait(200);
            QVERIFY(window.grab().save(QDir(folder).filePath("compare-" + language + ".png")));
        }
    }
};

QEM_WIDGET_TEST_MAIN(TestComparePanel)
#include "test_compare_panel.moc"
