// The real elm327_sim program, reached through its pseudo-terminal the way the
// program under test reaches an adapter: termios, 8N1, a chosen baud rate.

#include "elm327_sim/sim_process.h"
#include "test_main.h"

#include <QElapsedTimer>
#include <QTest>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// A minimal serial port client on a tty path.
class Port {
public:
    ~Port() { close(); }

    bool open(const QString& path, speed_t speed) {
        close();
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (m_fd < 0)
            return false;
        termios tio{};
        if (tcgetattr(m_fd, &tio) != 0)
            return false;
        cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
        return tcsetattr(m_fd, TCSANOW, &tio) == 0;
    }

    void close() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    bool send(const QByteArray& bytes) {
        return ::write(m_fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    // Reads until a prompt ends the input or `timeoutMs` passes.
    QByteArray readReply(int timeoutMs = 5000) { return read(timeoutMs, true); }
    // Everything that arrives within `ms`.
    QByteArray readFor(int ms) { return read(ms, false); }

    // Waits for the hang-up that follows a dropped link.
    bool hungUp(int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        char buffer[256];
        while (clock.elapsed() < timeoutMs) {
            pollfd fd{m_fd, POLLIN, 0};
            ::poll(&fd, 1, 50);
            if (fd.revents & POLLHUP)
                return ::read(m_fd, buffer, sizeof buffer) <= 0;
            if (fd.revents & POLLIN) {
                // Drained only: a failure shows as a hang-up at the next poll.
                [[maybe_unused]] const ssize_t drained = ::read(m_fd, buffer, sizeof buffer);
            }
        }
        return false;
    }

private:
    QByteArray read(int timeoutMs, bool untilPrompt) {
        QByteArray out;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < timeoutMs && !(untilPrompt && out.endsWith('>'))) {
            pollfd fd{m_fd, POLLIN, 0};
            if (::poll(&fd, 1, int(std::max<qint64>(1, timeoutMs - clock.elapsed()))) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            if (n > 0)
                out.append(buffer, n);
            else if (n == 0 || errno != EAGAIN)
                break;
        }
        return out;
    }

    int m_fd = -1;
};

const QString kSimulator = QStringLiteral(ELM327_SIM_PATH);

} // namespace

class TestElm327SimPty : public QObject {
    Q_OBJECT

private slots:
    void roundTrips() {
        qem_test::SimProcess sim(kSimulator);
        QVERIFY2(
            sim.start(QStringLiteral(ELM327_SIM_SCENARIOS "/flex_fuel_can11.json"), {"--reset-delay", "5"}),
            qPrintable(sim.errorString()));
        Port port;
        QVERIFY(port.open(sim.slavePath(), B115200));
        // Line feeds are on until ATL0, as on most clones.
        QVERIFY(port.send("ATZ\r"));
        QCOMPARE(port.readReply(), QByteArray("ATZ\r\n\r\n\r\nELM327 v1.5\r\n\r\n>"));
        QVERIFY(port.send("ATE0\r"));
        QCOMPARE(port.readReply(), QByteArray("ATE0\r\nOK\r\n\r\n>"));
        QVERIFY(port.send("ATL0\r"));
        QCOMPARE(port.readReply(), QByteArray("OK\r\r>"));
        QVERIFY(port.send("010C\r"));
        QCOMPARE(port.readReply(), QByteArray("SEARCHING...\r41 0C 1A F8\r\r>"));

        // Closing and reopening (as between baud rates) finds the same adapter, still without echo.
        port.close();
        QVERIFY(port.open(sim.slavePath(), B115200));
        QVERIFY(port.send("010D\r"));
        QCOMPARE(port.readReply(), QByteArray("41 0D 32\r41 0D 32\r\r>"));
    }

    void lineSpeed_data() {
        QTest::addColumn<int>("speed");
        QTest::addColumn<bool>("answers");
        QTest::newRow("9600 against 38400") << int(B9600) << false;
        QTest::newRow("115200 against 38400") << int(B115200) << false;
        QTest::newRow("38400") << int(B38400) << true;
    }
    void lineSpeed() {
        QFETCH(int, speed);
        QFETCH(bool, answers);
        qem_test::SimProcess sim(kSimulator);
        QVERIFY2(sim.startWithJson(R"({"baud": 38400})"), qPrintable(sim.errorString()));
        Port port;
        QVERIFY(port.open(sim.slavePath(), speed_t(speed)));
        QVERIFY(port.send("ATI\r"));
        if (answers) {
            QCOMPARE(port.readReply(), QByteArray("ATI\r\nELM327 v1.5\r\n\r\n>"));
            return;
        }
        QCOMPARE(port.readFor(200), QByteArray());
        // Still there for a host that moves on to the right speed.
        port.close();
        QVERIFY(port.open(sim.slavePath(), B38400));
        QVERIFY(port.send("ATI\r"));
        QCOMPARE(port.readReply(), QByteArray("ATI\r\nELM327 v1.5\r\n\r\n>"));
    }

    // At 1200 baud a byte takes 8.3 ms on the line: the 4 bytes of "ATI\r" and
    // the 21 of its answer (the echo first, then the rest) take 208 ms.
    void bytesTakeTheirTimeOnTheLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("wire");
        QTest::newRow("at the scenario's line speed") << QStringList{} << true;
        QTest::newRow("instant with --no-wire-time") << QStringList{"--no-wire-time"} << false;
    }
    void bytesTakeTheirTimeOnTheLine() {
        QFETCH(QStringList, args);
        QFETCH(bool, wire);
        qem_test::SimProcess sim(kSimulator);
        QVERIFY2(sim.startWithJson(R"({"baud": 1200})", args), qPrintable(sim.errorString()));
        Port port;
        QVERIFY(port.open(sim.slavePath(), B1200));
        QElapsedTimer clock;
        clock.start();
        QVERIFY(port.send("ATI\r"));
        QCOMPARE(port.readReply(), QByteArray("ATI\r\nELM327 v1.5\r\n\r\n>"));
        const qint64 took = clock.elapsed();
        if (wire) {
            QVERIFY2(took >= 25 * 10 * 1000 / 1200, qPrintable(QString::number(took)));
        } else {
            QVERIFY2(took < 150, qPrintable(QString::number(took)));
        }
    }

    void droppedLink() {
        qem_test::SimProcess sim(kSimulator);
        QVERIFY2(sim.start(QString(), {"--drop-after", "1"}), qPrintable(sim.errorString()));
        Port port;
        QVERIFY(port.open(sim.slavePath(), B115200));
        QVERIFY(port.send("ATI\r"));
        QCOMPARE(port.readReply(), QByteArray("ATI\r\nELM327 v1.5\r\n\r\n>"));
        QVERIFY(port.hungUp(3000));
        QVERIFY(!port.send("ATI\r"));
        QCOMPARE(errno, EIO);
    }
};

QEM_TEST_MAIN(TestElm327SimPty)
#include "test_elm327_sim_pty.moc"
