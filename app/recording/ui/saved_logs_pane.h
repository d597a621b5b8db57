#pragma once

#include "core/texts.h"
#include "recording/log_files.h"
#include "ui/card.h"

#include <QList>

class BackendClient;
class Delivery;
class LogStore;
class QLabel;
class QPushButton;
class QVBoxLayout;
class ShellActions;

// The LOGS tab's saved logs, newest first: a warning while no shop key is
// installed, and per log its lock, profile, date, duration, codes and sent
// state, the send button (held while that log is on its way), the view button
// (the drive's review) and the delete button (which asks first); below them,
// a button that opens any log file for review.
class SavedLogsPane : public Card {
    Q_OBJECT
public:
    SavedLogsPane(LogStore& logs, Delivery& delivery, const BackendClient& backend, ShellActions& shell,
                  QWidget* parent = nullptr);

    void refresh();

private:
    void rebuild(const QList<LogInfo>& logs);
    void refreshSendButtons();

    LogStore& m_logs;
    Delivery& m_delivery;
    const BackendClient& m_backend;
    ShellActions& m_shell;
    QLabel* m_count;
    QLabel* m_keyBanner;
    QLabel* m_empty;
    QPushButton* m_openLog;
    QVBoxLayout* m_list;
    QList<LogInfo> m_shown;
    bool m_built = false;
    AppLang m_shownLanguage = AppLang::fr;
};
