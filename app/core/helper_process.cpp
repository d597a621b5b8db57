#include "helper_process.h"

#include <QObject>
#include <QProcess>
#include <QPromise>
#include <QTimer>

namespace {

// One run: owns its process and its timer, and deletes itself once the
// process has ended. Nothing else holds a pointer to it.
class HelperProcess : public QObject {
public:
    HelperProcess(const QString& program, const QStringList& arguments) {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_timer.setSingleShot(true);
        m_promise.start();
        connect(&m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
            HelperRun run;
            run.end = status == QProcess::NormalExit ? HelperRun::End::exited : HelperRun::End::crashed;
            run.exitCode = code;
            run.output = m_process.readAllStandardOutput();
            settle(std::move(run));
            deleteLater();
        });
        connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            settle(HelperRun{});
            deleteLater();
        });
        connect(&m_timer, &QTimer::timeout, this, [this] {
            HelperRun run;
            run.end = HelperRun::End::stillRunning;
            settle(std::move(run));
        });
    }
    ~HelperProcess() override {
        // Only reached once the process has ended; a waiter is never left hanging.
        settle(HelperRun{});
    }

    QFuture<HelperRun> start(std::chrono::milliseconds wait) {
        QFuture<HelperRun> future = m_promise.future();
        m_timer.start(wait);
        m_process.start(QIODevice::ReadOnly);
        return future;
    }

private:
    void settle(HelperRun run) {
        if (m_settled)
            return;
        m_settled = true;
        m_timer.stop();
        m_promise.addResult(std::move(run));
        m_promise.finish();
    }

    QProcess m_process;
    QTimer m_timer;
    QPromise<HelperRun> m_promise;
    bool m_settled = false;
};

} // namespace

QFuture<HelperRun> runHelper(const QString& program, const QStringList& arguments,
                             std::chrono::milliseconds wait) {
    auto* run = new HelperProcess(program, arguments);
    return run->start(wait);
}
