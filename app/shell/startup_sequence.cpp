#include "startup_sequence.h"

#include "cloud/account_session.h"
#include "cloud/backend_client.h"
#include "cloud/telemetry.h"
#include "cloud/version_compare.h"
#include "core/detached.h"
#include "core/program_info.h"
#include "core/texts.h"
#include "shell/app_controller.h"

#include <QPointer>
#include <QSysInfo>

StartupSequence::StartupSequence(AppController& controller, Timings timings, QObject* parent)
    : QObject(parent), m_controller(controller), m_timings(timings), m_deadline(new QTimer(this)) {
    m_deadline->setSingleShot(true);
    m_deadline->setInterval(m_timings.deadline);
    connect(m_deadline, &QTimer::timeout, this, &StartupSequence::deadlinePassed);
}

void StartupSequence::deadlinePassed() {
    if (!m_loading || m_obsolete || m_offline || m_workingOffline)
        return;
    m_offline = true;
    // As when the backend does not answer: a saved session or a recent visitor's choice may go on offline.
    m_offlineSession =
        m_controller.session().hasOfflineSession() || m_controller.session().visitorChosenRecently();
    if (!m_retry) {
        m_retry = new QTimer(this);
        m_retry->setInterval(m_timings.retry);
        connect(m_retry, &QTimer::timeout, this, &StartupSequence::retryNow);
        m_retry->start();
    }
    emit changed();
}

void StartupSequence::start() {
    if (std::exchange(m_started, true))
        return;
    runDetached(run());
}

void StartupSequence::retryNow() {
    runDetached(checkThenRun());
}

QCoro::Task<bool> StartupSequence::checkReachable() {
    if (m_checking)
        co_return false;
    QPointer<StartupSequence> self(this);
    m_checking = true;
    emit changed();
    // A stalled probe ends at the client's health time-out.
    const bool reachable = co_await m_controller.backend().checkHealth();
    if (!self)
        co_return false;
    m_checking = false;
    m_offline = !reachable;
    if (!reachable && m_loading && !m_workingOffline)
        m_offlineSession =
            m_controller.session().hasOfflineSession() || m_controller.session().visitorChosenRecently();
    if (reachable) {
        delete std::exchange(m_retry, nullptr);
    } else if (!m_retry) {
        m_retry = new QTimer(this);
        m_retry->setInterval(m_timings.retry);
        connect(m_retry, &QTimer::timeout, this, &StartupSequence::retryNow);
        m_retry->start();
    }
    emit changed();
    co_return reachable;
}

QCoro::Task<> StartupSequence::checkThenRun() {
    // The timer's tick and the button both come here; only the sequence that
    // has not ended yet (or was passed by to work offline) may run again.
    if (m_checking || (!m_loading && !m_workingOffline) || m_obsolete)
        co_return;
    QPointer<StartupSequence> self(this);
    const bool reachable = co_await checkReachable();
    if (!self || !reachable)
        co_return;
    if (m_running) {
        // The sequence that passed its deadline still waits on its requests;
        // it goes on with a new deadline rather than a second one beside it.
        m_deadline->start();
        co_return;
    }
    co_await run();
}

void StartupSequence::continueOffline() {
    if (!canWorkOffline())
        return;
    m_workingOffline = true;
    emit changed();
    runDetached(openOffline());
}

QCoro::Task<> StartupSequence::openOffline() {
    QPointer<StartupSequence> self(this);
    co_await m_controller.waitInitialised();
    if (!self)
        co_return;
    m_controller.setPendingNotice(
        ::tr(QStringLiteral("Hors ligne : le diagnostic et l'enregistrement fonctionnent ; le compte, les "
                            "envois et les rappels attendent le retour d'Internet."),
             QStringLiteral("Offline: diagnosis and recording work; the account, sending and recalls wait "
                            "for the Internet to come back.")));
    // Without network the saved session stays signed in, its calls kept for
    // later; it is renewed for real once the backend answers.
    m_controller.restoreSessionOffline();
    if (!m_workingOffline)
        co_return;
    // Without a saved account, the visitor goes on as they chose before.
    if (!m_controller.session().isSignedIn())
        m_controller.setVisitorMode(true);
    m_loading = false;
    emit changed();
}

QCoro::Task<> StartupSequence::run() {
    QPointer<StartupSequence> self(this);
    co_await m_controller.waitInitialised();
    if (!self)
        co_return;
    m_running = true;
    m_deadline->start();
    struct EndOfRun {
        QPointer<StartupSequence> sequence;
        ~EndOfRun() {
            if (sequence) {
                sequence->m_running = false;
                sequence->m_deadline->stop();
            }
        }
    } endOfRun{self};
    if (!co_await checkReachable() || !self)
        co_return;

    const std::optional<AppVersionInfo> info = co_await m_controller.backend().fetchAppVersion();
    if (!self)
        co_return;
    const QString version = QString::fromLatin1(kProgramVersion);
    if (info && !info->minimum.isEmpty() && compareVersions(version, info->minimum) < 0) {
        m_controller.telemetry().logEvent(
            QStringLiteral("version_obsolete"),
            ordered_json{{"version", kProgramVersion}, {"minimum", utf8(info->minimum)}});
        m_obsolete = info;
        m_offline = false;
        delete std::exchange(m_retry, nullptr);
        emit changed();
        co_return;
    }
    if (info && !info->latest.isEmpty() && compareVersions(version, info->latest) < 0)
        m_controller.setPendingNotice(newVersionNotice(*info));
    m_controller.telemetry().logEvent(QStringLiteral("lancement"),
                                      ordered_json{{"source", BackendClient::kPlatform},
                                                   {"os", utf8(QSysInfo::prettyProductName())},
                                                   {"version", kProgramVersion}});
    // Back online after working offline: the session is renewed for real (or
    // ends, and the sign-in screen follows) and the kept calls go out.
    co_await m_controller.restoreSessionAtStart();
    if (!self)
        co_return;
    m_loading = false;
    m_workingOffline = false;
    // Reached after the deadline showed the Internet screen: the window opens all the same.
    m_offline = false;
    delete std::exchange(m_retry, nullptr);
    emit changed();
}

QString StartupSequence::newVersionNotice(const AppVersionInfo& info) {
    const bool link = info.url && !info.url->isEmpty();
    return ::tr(QStringLiteral("Une nouvelle version de QEM Zoro (%1) est disponible. Pensez à mettre à jour "
                               "votre appli%2."),
                QStringLiteral("A new version of QEM Zoro (%1) is available. Please update your app%2."))
        .arg(info.latest, link ? ::tr(QStringLiteral(" : "), QStringLiteral(": ")) + *info.url : QString());
}
