#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>

// A button offered inside a transient notice ("LOGS", "UNDO", …).
struct NoticeAction {
    QString label;
    std::function<void()> run;
};

// What a screen may ask of the window around it. The main shell implements it;
// widget tests pass a recording fake.
class ShellActions {
public:
    virtual ~ShellActions() = default;

    // A transient message at the bottom of the window.
    virtual void showNotice(const QString& text, std::chrono::milliseconds duration = std::chrono::seconds(4),
                            std::optional<NoticeAction> action = std::nullopt) = 0;
    // Opens the connection dialog, which starts an automatic connection.
    virtual void openConnectionDialog() = 0;
    // Brings the LOGS tab forward (the action of the notice after a recording).
    // A window without tabs has nothing to bring forward.
    virtual void showLogsTab() {}
    // Opens the review of the log at `path` in a window of its own.
    virtual void openDriveReview(const QString& path) { (void)path; }
    // Asks the user for a log file (any ".qemlog"), then opens its review.
    virtual void chooseLogToReview() {}
    // "RAPPORT PDF" for the saved log at `path`: the window makes the report
    // with the customer's details and asks where to keep it.
    virtual void saveLogReport(const QString& path) { (void)path; }
};
