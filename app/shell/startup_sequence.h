#pragma once

#include "cloud/backend_replies.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <optional>

class AppController;

// What the window must make sure of before the program can be used: the
// backend answers, the installed version is not below the shop's minimum, and
// the saved account session is renewed. Without a configured backend every
// step passes at once. The start-up gate shows its state.
class StartupSequence : public QObject {
    Q_OBJECT
public:
    struct Timings {
        // While offline, the reachability check runs again this often.
        std::chrono::milliseconds retry{std::chrono::seconds(5)};
        // A sequence still under way this long after it began shows the
        // Internet screen, as a silent server does: each request has its own
        // limit, but together they could hold the window for minutes.
        std::chrono::milliseconds deadline{std::chrono::seconds(30)};
    };

    StartupSequence(AppController& controller, Timings timings, QObject* parent = nullptr);
    explicit StartupSequence(AppController& controller, QObject* parent = nullptr)
        : StartupSequence(controller, Timings{}, parent) {}

    // Runs the sequence; only the first call does anything.
    void start();

    // The sequence has not come to its end.
    bool loading() const { return m_loading; }
    // The last reachability check failed.
    bool offline() const { return m_offline; }
    // A reachability check is under way.
    bool checking() const { return m_checking; }
    // The published version row when the installed version is below its minimum.
    const std::optional<AppVersionInfo>& obsolete() const { return m_obsolete; }
    bool isRetrying() const { return m_retry != nullptr; }

    // The backend cannot be reached at start but a saved session would keep
    // the user signed in offline (or the user chose to go on as a visitor,
    // within as many days): the adapter's features need no network.
    bool canWorkOffline() const { return m_offline && m_loading && m_offlineSession && !m_workingOffline; }
    // The main shell is open without the backend; the retry goes on and, when
    // the backend answers, the rest of the sequence runs.
    bool workingOffline() const { return m_workingOffline; }
    // The user's choice to go on offline; nothing unless canWorkOffline().
    void continueOffline();

    // The user's retry: the reachability check, then the sequence again when
    // the backend answers. A check already under way absorbs it.
    void retryNow();

    // Reachable or not. A check already under way makes this answer not
    // reachable at once and change nothing.
    QCoro::Task<bool> checkReachable();

    // The notice of a newer published version (`url` appended when given).
    static QString newVersionNotice(const AppVersionInfo& info);

signals:
    void changed();

private:
    QCoro::Task<> run();
    QCoro::Task<> checkThenRun();
    QCoro::Task<> openOffline();
    void deadlinePassed();

    AppController& m_controller;
    Timings m_timings;
    bool m_started = false;
    bool m_loading = true;
    bool m_offline = false;
    bool m_checking = false;
    // Found when the backend first failed to answer.
    bool m_offlineSession = false;
    bool m_workingOffline = false;
    std::optional<AppVersionInfo> m_obsolete;
    bool m_running = false;
    QTimer* m_retry = nullptr;
    QTimer* m_deadline = nullptr;
};
