#include "await.h"
#include "core/texts.h"
#include "review/drive_review.h"
#include "review/ui/trim_window.h"
#include "review_fixtures.h"
#include "test_main.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>

using namespace qem_test;

// The fuel analysis window on the small drive worked out by hand: its
// settings reach the table, the cells show mean and count, highest load on
// top, and the copy is the tab-separated table.
class TestTrimWindow : public QObject {
    Q_OBJECT

private slots:
    void theWindowShowsAndCopiesTheTable() {
        QTemporaryDir dir;
        const LogInfo log = writeReviewLog(dir.filePath("logs"), std::nullopt, trimDrive());
        DriveReview review;
        await(review.open(log.path));
        QVERIFY(review.drive());
        TrimWindow window(review);
        // The drive logs no manifold pressure: load is the Y axis.
        QCOMPARE(window.findChild<QComboBox*>("trimY")->currentData().toString(), QStringLiteral("load"));
        QCOMPARE(window.findChild<QComboBox*>("trimX")->currentData().toString(), QStringLiteral("rpm"));
        window.findChild<QCheckBox*>("trimRateOn")->setChecked(false);
        window.findChild<QCheckBox*>("trimCutOn")->setChecked(false);
        window.findChild<QSpinBox*>("trimMinHits")->setValue(2);
        auto* bank = window.findChild<QComboBox*>("trimBank");
        bank->setCurrentIndex(bank->findData(1));
        auto* xBreaks = window.findChild<QLineEdit*>("trimXBreaks");
        auto* yBreaks = window.findChild<QLineEdit*>("trimYBreaks");
        xBreaks->setText("1000, 2000, 3000");
        emit xBreaks->editingFinished();
        yBreaks->setText("20 50 80");
        emit yBreaks->editingFinished();
        QTableWidget* cells = window.tableWidget();
        QCOMPARE(cells->rowCount(), 3);
        QCOMPARE(cells->columnCount(), 3);
        QCOMPARE(cells->verticalHeaderItem(0)->text(), QStringLiteral("80")); // the highest load on top
        QCOMPARE(cells->item(2, 0)->text(), QStringLiteral("4,8\n4"));        // 4.75 over 4 samples
        QCOMPARE(cells->item(1, 1)->text(), QStringLiteral("6,0\n3"));
        QCOMPARE(cells->item(0, 2)->text(), QStringLiteral("-7,0\n2"));
        QCOMPARE(cells->item(2, 2)->text(), QStringLiteral("·\n1")); // below two hits: counted, no mean
        QVERIFY(cells->item(1, 0)->text().isEmpty());
        window.copyTable();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("load\\rpm\t1000\t2000\t3000\n"
                                                                   "20\t4,75\t\t\n"
                                                                   "50\t\t6\t\n"
                                                                   "80\t\t\t-7\n"));
        // The transient filter drops the tip-in: two samples left at 2000 rpm, 50 %.
        window.findChild<QCheckBox*>("trimRateOn")->setChecked(true);
        window.findChild<QDoubleSpinBox*>("trimRate")->setValue(20);
        QCOMPARE(window.table().cells[1][1].count, 2);
        // Breakpoints that do not rise leave no table and say why.
        xBreaks->setText("3000, 1000");
        emit xBreaks->editingFinished();
        QCOMPARE(window.tableWidget()->rowCount(), 0);
        QVERIFY(window.findChild<QLabel*>("trimProblem")->text().contains("croissants"));
    }
};

QEM_WIDGET_TEST_MAIN(TestTrimWindow)
#include "test_trim_window.moc"
