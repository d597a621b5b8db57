/*
 * Runs compareVersions on pairs of version texts and checks the sign of its answer. Each data row
 * gives two texts and the sign expected for the first against the second, and the test function
 * runs once per row. The rows cover plain order, missing or extra parts, and parts that are not
 * usable numbers and so count as zero.
 */
#include "cloud/version_compare.h"
#include "test_main.h"

class TestVersionCompare : public QObject {
    Q_OBJECT
private slots:
    void comparesTheFirstThreeNumbers_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("sign");
        QTest::newRow("equal") << "1.0.0"
                               << "1.0.0" << 0;
        QTest::newRow("patch below") << "1.0.0"
                                     << "1.0.1" << -1;
        QTest::newRow("two parts read as three") << "1.0.0"
                                                 << "1.0" << 0;
        QTest::newRow("build number ignored") << "1.0.0"
                                              << "1.0.0+7" << 0;
        QTest::newRow("single number") << "1.0.0"
                                       << "2" << -1;
        QTest::newRow("letter part is zero") << "1.0.0"
                                             << "1.b.0" << 0;
        // As text "1.10.0" would come before "1.9.0"; as numbers 10 beats 9.
        QTest::newRow("numbers, not text") << "1.10.0"
                                           << "1.9.0" << 1;
        // The dash separates like a dot: "1.2-4" reads as 1.2.4, and 3 against 4 gives -1.
        QTest::newRow("pre-release separator") << "1.2.3"
                                               << "1.2-4" << -1;
        QTest::newRow("fourth number ignored") << "1.2.3.9"
                                               << "1.2.3.1" << 0;
        QTest::newRow("empty is zero") << ""
                                       << "0.0.0" << 0;
        QTest::newRow("space is not a number") << "1. 2.0"
                                               << "1.0.0" << 0;
        QTest::newRow("empty part is zero") << "1..2"
                                            << "1.0.2" << 0;
        QTest::newRow("huge part is zero") << "1.99999999999999999999.0"
                                           << "1.0.0" << 0;
        QTest::newRow("newer major") << "2.0.0"
                                     << "1.99.99" << 1;
    }
    void comparesTheFirstThreeNumbers() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, sign);
        const int result = compareVersions(a, b);
        // Only the sign counts, so a result of 5 or 1 both become 1.
        QCOMPARE((result > 0) - (result < 0), sign);
        // Swapping the arguments must flip the sign; equal rows stay at 0.
        const int reverse = compareVersions(b, a);
        QCOMPARE((reverse > 0) - (reverse < 0), -sign);
    }
};

QEM_TEST_MAIN(TestVersionCompare)
#include "test_version_compare.moc"
