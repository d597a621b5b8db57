// The system's real libserialport reaching a pty: the ioctl shim on its own, then
// run_with_real_serialport.sh + real_sp_check against a pty answering like an ELM327.

#include "child_process.h"
#include "test_main.h"

#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// A pty whose master answers every "\r"-terminated command with `answer`.
class AnsweringPty {
public:
    // Every failed step returns early and leaves the thread unstarted, which is what isValid()
    // reports. Tests check it before they use the descriptors or the path.
    explicit AnsweringPty(QByteArray answer) : m_answer(std::move(answer)) {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        // ptsname() returns a pointer to storage that a later call may overwrite, so the name is
        // copied into the QByteArray at once.
        m_slavePath = QByteArray(::ptsname(m_master));
        // Holding the slave open keeps the master readable between clients; raw so
        // nothing is echoed before a client configures the line.
        m_slave = ::open(m_slavePath.constData(), O_RDWR | O_NOCTTY);
        termios tio{};
        if (m_slave < 0 || ::tcgetattr(m_master, &tio) != 0)
            return;
        ::cfmakeraw(&tio);
        if (::tcsetattr(m_master, TCSANOW, &tio) != 0)
            return;
        m_thread = std::thread([this] { serve(); });
    }
    // The thread is joined before the descriptors are closed. Otherwise serve() could poll or read
    // a number that is already closed, or reused by another open. The wait is short because
    // serve() looks at m_stop at least after each 20 ms poll.
    ~AnsweringPty() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_slave >= 0)
            ::close(m_slave);
        if (m_master >= 0)
            ::close(m_master);
    }
    AnsweringPty(const AnsweringPty&) = delete;
    AnsweringPty& operator=(const AnsweringPty&) = delete;

    bool isValid() const { return m_thread.joinable(); }
    int master() const { return m_master; }
    int slave() const { return m_slave; }
    QByteArray slavePath() const { return m_slavePath; }
    // Returns a copy taken under the lock, since serve() may be appending on its own thread.
    QByteArray received() const {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    // Runs on m_thread until m_stop is set. A timeout or a failed poll or read just leads to
    // another look at m_stop.
    void serve() {
        QByteArray pending;
        while (!m_stop) {
            pollfd entry{m_master, POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0)
                continue;
            char chunk[256];
            const ssize_t n = ::read(m_master, chunk, sizeof chunk);
            if (n <= 0)
                continue;
            {
                // Bytes are recorded before any answer is written, so once a client has seen the
                // answer, received() already holds the command that caused it.
                std::lock_guard lock(m_mutex);
                m_received.append(chunk, n);
            }
            pending.append(chunk, n);
            // One read may carry part of a command or several of them. With "ATI\rAT" pending, one
            // answer goes out and "AT" stays until its own "\r" arrives.
            while (pending.contains('\r')) {
                pending.remove(0, pending.indexOf('\r') + 1);
                [[maybe_unused]] const ssize_t put =
                    ::write(m_master, m_answer.constData(), size_t(m_answer.size()));
            }
        }
    }

    QByteArray m_answer;
    int m_master = -1;
    int m_slave = -1;
    QByteArray m_slavePath;
    // Assigned as the last step of the constructor body, when the members declared below are
    // already initialised. Starting it in the initialiser list would let serve() use m_stop and
    // m_mutex too early.
    std::thread m_thread;
    std::atomic<bool> m_stop = false;
    // Guards m_received, the buffer both threads touch; mutable so that the const received() can
    // lock it.
    mutable std::mutex m_mutex;
    QByteArray m_received;
};

using qem_test::ChildRun;

ChildRun runProgram(const QString& program, const QStringList& args, const QString& workingFolder = {}) {
    qem_test::ChildOptions options;
    options.workingFolder = workingFolder;
    options.limitMs = 20000;
    return qem_test::runChild(program, args, options);
}

} // namespace

class TestRealSerialportShim : public QObject {
    Q_OBJECT

private slots:
    // The error column is compared only in rows whose result is non-zero, so the 0 in the
    // succeeding rows is a filler.
    void shimFakesModemLinesOnTerminalsOnly_data() {
        QTest::addColumn<bool>("onTerminal");
        QTest::addColumn<qulonglong>("request");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("error");
        QTest::addColumn<int>("lines"); // TIOCMGET's answer; -1: left alone

        const int up = TIOCM_DSR | TIOCM_CTS | TIOCM_CAR;
        QTest::newRow("TIOCMGET on a pty") << true << qulonglong(TIOCMGET) << 0 << 0 << up;
        QTest::newRow("TIOCMSET on a pty") << true << qulonglong(TIOCMSET) << 0 << 0 << -1;
        QTest::newRow("TIOCMBIS on a pty") << true << qulonglong(TIOCMBIS) << 0 << 0 << -1;
        QTest::newRow("TIOCMBIC on a pty") << true << qulonglong(TIOCMBIC) << 0 << 0 << -1;
        QTest::newRow("TIOCMGET on a pipe") << false << qulonglong(TIOCMGET) << -1 << ENOTTY << -1;
        QTest::newRow("other failing request on a pty")
            << true << qulonglong(_IOR('Q', 0x7f, int)) << -1 << ENOTTY << -1;
        // Nothing was sent to the slave, so FIONREAD stores 0 waiting bytes over the initial -1,
        // showing that the kernel's own answer comes through.
        QTest::newRow("working request passes") << true << qulonglong(FIONREAD) << 0 << 0 << 0;
    }

    void shimFakesModemLinesOnTerminalsOnly() {
        QFETCH(bool, onTerminal);
        QFETCH(qulonglong, request);
        QFETCH(int, result);
        QFETCH(int, error);
        QFETCH(int, lines);

        // RTLD_LOCAL keeps the shim's ioctl out of global symbol lookup, so it is reached here
        // just through the pointer from dlsym().
        void* shim = ::dlopen(PTY_IOCTL_SHIM, RTLD_NOW | RTLD_LOCAL);
        QVERIFY2(shim, ::dlerror());
        using Ioctl = int (*)(int, unsigned long, ...);
        const auto shimIoctl = reinterpret_cast<Ioctl>(::dlsym(shim, "ioctl"));
        QVERIFY(shimIoctl);

        AnsweringPty pty("");
        QVERIFY(pty.isValid());
        int pipeFds[2];
        QCOMPARE(::pipe(pipeFds), 0);
        const int fd = onTerminal ? pty.slave() : pipeFds[0];

        // Starts at the same -1 that the lines column uses for "left alone", so an untouched value
        // compares equal.
        int value = -1;
        errno = 0;
        const int got = shimIoctl(fd, static_cast<unsigned long>(request), &value);
        // Saved before the close calls below, which may change errno.
        const int gotErrno = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::dlclose(shim);
        QCOMPARE(got, result);
        if (result != 0)
            QCOMPARE(gotErrno, error);
        QCOMPARE(value, lines);
    }

    void runnerRefusesWithReason_data() {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("asNobody");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reason");

        QTest::newRow("missing device") << QStringLiteral("/dev/ttyQEMmissing0") << false << 77
                                        << QStringLiteral("skipped: /dev/ttyQEMmissing0 does not exist");
        QTest::newRow("not root") << QStringLiteral("auto") << true << 77 << QStringLiteral("needs root");
    }

    void runnerRefusesWithReason() {
        QFETCH(QString, device);
        QFETCH(bool, asNobody);
        QFETCH(int, exitCode);
        QFETCH(QString, reason);

        AnsweringPty pty("");
        QVERIFY(pty.isValid());
        // The command after "--" is a harmless `true`, because both rows expect a refusal.
        const QStringList scriptArgs{QString::fromUtf8(pty.slavePath()), device, QStringLiteral("--"),
                                     QStringLiteral("true")};
        const bool root = ::geteuid() == 0;
        if (!root)
            reason = QStringLiteral("needs root"); // refused before anything else
        ChildRun run;
        // A test run that is already unprivileged needs no setpriv and takes the plain path below.
        if (asNobody && root) {
            // The build folder may be closed to other users (a private temporary
            // clone): give the unprivileged run its own readable copy.
            QTemporaryDir copy;
            QVERIFY(copy.isValid());
            // QTemporaryDir creates its folder for the owner alone; other users need read and
            // search permission to reach the script.
            QFile::setPermissions(copy.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadOther | QFile::ExeOther);
            const QString script = copy.filePath(QStringLiteral("runner.sh"));
            QVERIFY(QFile::copy(QStringLiteral(RUNNER_SCRIPT), script));
            // Read permission is enough because the script is passed to sh as an argument rather
            // than executed directly.
            QFile::setPermissions(script, QFile::ReadOwner | QFile::ReadOther);
            run = runProgram(QStringLiteral("setpriv"),
                             QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "sh", script} +
                                 scriptArgs,
                             copy.path());
        } else
            run = runProgram(QStringLiteral(RUNNER_SCRIPT), scriptArgs);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.err.startsWith("skipped: ") && run.err.contains(reason.toUtf8()), run.err.constData());
    }

    void runnerRejectsBadUsage() {
        // The device, the "--" and the command are left out. Exit code 2 keeps this apart from the
        // 77 of a skipped run.
        const ChildRun run = runProgram(QStringLiteral(RUNNER_SCRIPT), {QStringLiteral("/dev/pts/0")});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains("usage:"), run.err.constData());
    }

    void realLibraryTalksThroughPty_data() {
        QTest::addColumn<QString>("device");
        QTest::newRow("named device") << QStringLiteral("/dev/ttyS0");
        QTest::newRow("first ttyS") << QStringLiteral("auto");
    }

    void realLibraryTalksThroughPty() {
        QFETCH(QString, device);
        AnsweringPty pty("ELM327 v1.5\r\r>");
        QVERIFY(pty.isValid());

        const ChildRun run =
            runProgram(QStringLiteral(RUNNER_SCRIPT), {QString::fromUtf8(pty.slavePath()), device,
                                                       QStringLiteral("--"), QStringLiteral(REAL_SP_CHECK)});
        // A machine where the runner declines, for example without root, skips the test instead of
        // failing it.
        if (run.exitCode == 77)
            QSKIP(run.err.trimmed().constData());
        QVERIFY2(run.exitCode == 0, run.err.constData());
        QCOMPARE(run.out, QByteArray("ELM327 v1.5\r\r>"));
        // An exact match: one command, with no retries or extra bytes around it.
        QCOMPARE(pty.received(), QByteArray("ATI\r"));
        // The real library configured our pty, not some other line.
        termios tio{};
        QCOMPARE(::tcgetattr(pty.master(), &tio), 0);
        // A new Linux pty starts at 38400 and cfmakeraw() leaves the speed alone, so 115200 must
        // come from the child's run.
        QCOMPARE(cfgetospeed(&tio), speed_t(B115200));
    }
};

QEM_TEST_MAIN(TestRealSerialportShim)
#include "test_real_serialport_shim.moc"
