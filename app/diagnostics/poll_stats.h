#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>
#include <optional>

// How fast the poll loop reads the car: what the connection details and
// `qem_diag live` show.
struct PollStats {
    // Values shown since the loop started, and for how long it has run.
    quint64 updates = 0;
    std::chrono::steady_clock::duration running{};
    // Requests to the car (grouped or single) and the time they took in all.
    quint64 requests = 0;
    std::chrono::steady_clock::duration requestTime{};
    // Several PIDs a request.
    bool grouped = false;

    std::optional<double> updatesPerSecond() const;
    std::optional<double> meanRoundTripMs() const;
};

// "52,3 mises à jour/s · aller-retour 19,8 ms · requêtes groupées", in the
// user's language; parts without a figure yet are left out.
QString pollStatsText(const PollStats& stats);
