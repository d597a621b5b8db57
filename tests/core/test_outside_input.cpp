#include "core/json_reader.h"
#include "core/regular_file.h"
#include "fifo_trap.h"
#include "test_main.h"

#include <QTemporaryDir>
#include <QTest>
#include <csignal>

namespace {

std::string nested(int depth, const std::string& inner = "1") {
    return std::string(std::size_t(depth), '[') + inner + std::string(std::size_t(depth), ']');
}

QByteArray nestedObjects(int depth) {
    QByteArray text;
    for (int i = 0; i < depth; ++i)
        text += "{\"a\":";
    return text + '1' + QByteArray(depth, '}');
}

} // namespace

Q_DECLARE_METATYPE(RegularFileRead::Outcome)

class TestOutsideInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The FIFO trap writes to readers that may have gone.
        std::signal(SIGPIPE, SIG_IGN);
    }

    void jsonWithinAndPastTheLimits_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("maxDepth");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<bool>("read");
        QTest::newRow("scalar") << QByteArray("42") << 4 << 100 << true;
        QTest::newRow("at the depth limit") << QByteArray::fromStdString(nested(4)) << 4 << 100 << true;
        QTest::newRow("one past the depth limit")
            << QByteArray::fromStdString(nested(5)) << 4 << 100 << false;
        QTest::newRow("objects count like arrays")
            << QByteArray("{\"a\":{\"b\":{\"c\":{\"d\":{\"e\":1}}}}}") << 4 << 100 << false;
        QTest::newRow("deep but closed between")
            << QByteArray("[[[[1]]],[[[2]]],[[[3]]]]") << 4 << 100 << true;
        QTest::newRow("brackets inside strings do not count")
            << QByteArray("[\"[[[[[[{{{{\", \"\\\"[[[[[[[\"]") << 2 << 100 << true;
        QTest::newRow("60,000 nested arrays")
            << QByteArray::fromStdString(nested(60000)) << 64 << 1000000 << false;
        QTest::newRow("60,000 nested objects") << nestedObjects(60000) << 64 << 1000000 << false;
        QTest::newRow("longer than allowed") << QByteArray("[\"0123456789\"]") << 4 << 10 << false;
        QTest::newRow("not JSON") << QByteArray("[1,") << 4 << 100 << false;
        QTest::newRow("unbalanced closers") << QByteArray("]]]]]]]") << 4 << 100 << false;
    }
    void jsonWithinAndPastTheLimits() {
        QFETCH(QByteArray, text);
        QFETCH(int, maxDepth);
        QFETCH(int, maxBytes);
        QFETCH(bool, read);
        const std::optional<ordered_json> value = readJson(text, JsonLimits{std::size_t(maxBytes), maxDepth});
        QCOMPARE(value.has_value(), read);
        if (value) // a value that was read survives a copy and a write
            QCOMPARE(QByteArray::fromStdString(ordered_json(*value).dump()).isEmpty(), false);
    }

    void onlyRegularFilesAreRead_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("maxBytes");
        QTest::addColumn<RegularFileRead::Outcome>("outcome");
        QTest::newRow("regular file") << "file" << 100 << RegularFileRead::Outcome::read;
        QTest::newRow("link to a regular file") << "link" << 100 << RegularFileRead::Outcome::read;
        QTest::newRow("past the limit") << "file" << 4 << RegularFileRead::Outcome::tooLarge;
        QTest::newRow("nothing there") << "missing" << 100 << RegularFileRead::Outcome::missing;
        QTest::newRow("a folder") << "folder" << 100 << RegularFileRead::Outcome::notAFile;
        QTest::newRow("a FIFO") << "fifo" << 100 << RegularFileRead::Outcome::notAFile;
        QTest::newRow("a link to /dev/zero") << "zero" << 1 << RegularFileRead::Outcome::notAFile;
        QTest::newRow("a device") << "device" << 100 << RegularFileRead::Outcome::notAFile;
        QTest::newRow("a resource") << "resource" << 1 << RegularFileRead::Outcome::tooLarge;
    }
    void onlyRegularFilesAreRead() {
        QFETCH(QString, kind);
        QFETCH(int, maxBytes);
        QFETCH(RegularFileRead::Outcome, outcome);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("reglages.json"));
        const QString target = dir.filePath(QStringLiteral("target.json"));
        std::unique_ptr<qem_test::FifoTrap> trap;
        QString read = path;
        if (kind == u"file" || kind == u"link") {
            QFile file(kind == u"file" ? path : target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\"a\":1}");
            file.close();
            if (kind == u"link")
                QVERIFY(QFile::link(target, path));
        } else if (kind == u"folder") {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("reglages.json")));
        } else if (kind == u"fifo") {
            trap = std::make_unique<qem_test::FifoTrap>(path);
            QVERIFY(trap->made());
        } else if (kind == u"zero") {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        } else if (kind == u"device") {
            read = QStringLiteral("/dev/null");
        } else if (kind == u"resource") {
            read = QStringLiteral(":/assets/cloud.json");
        }
        const RegularFileRead result = readRegularFile(read, maxBytes);
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.ok(), outcome == RegularFileRead::Outcome::read);
        if (result.ok())
            QCOMPARE(result.bytes, QByteArray("{\"a\":1}"));
        else
            QVERIFY(result.bytes.isEmpty());
        if (trap) {
            QTest::qWait(300);
            QVERIFY2(!trap->held(), "the FIFO was held open as a file");
        }
    }
};

QEM_TEST_MAIN(TestOutsideInput)
#include "test_outside_input.moc"
