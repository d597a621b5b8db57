#pragma once

#include "cloud/backend_replies.h"

#include <QWidget>

class BusyIndicator;
class QLabel;
class QPushButton;

// Shown while the backend cannot be reached at start: the program needs it for
// the account and the reports. The retry button runs a check at once; the gate
// also re-checks on its own, so the screen leaves as soon as the PC is online.
// With a saved session the user may also go on offline: reading the car needs
// only the adapter.
class InternetRequiredScreen : public QWidget {
    Q_OBJECT
public:
    explicit InternetRequiredScreen(QWidget* parent = nullptr);

    // While a check is under way the button says so and cannot be pressed.
    void setChecking(bool checking);
    bool isChecking() const { return m_checking; }
    // A saved session lets the user go on without the backend.
    void setOfflineAvailable(bool available);

signals:
    void retryRequested();
    void continueOfflineRequested();

private:
    void refresh();

    bool m_checking = false;
    bool m_offlineAvailable = false;
    QLabel* m_title;
    QLabel* m_explanation;
    QLabel* m_offlineNote;
    QPushButton* m_retry;
    QPushButton* m_offline;
    BusyIndicator* m_progress;
};

// Shown when the installed version is below the shop's published minimum. The
// program cannot be used in this run; the only way out is the download link,
// when the shop gave one.
class UpdateRequiredScreen : public QWidget {
    Q_OBJECT
public:
    explicit UpdateRequiredScreen(AppVersionInfo info, QWidget* parent = nullptr);

    // The screen's text for a version row, in the current language.
    static QString explanation(const AppVersionInfo& info);

private:
    enum class Refusal { none, invalid, browser };

    void refresh();
    void download();
    void showRefusal();

    AppVersionInfo m_info;
    Refusal m_refusalKind = Refusal::none;
    QLabel* m_title;
    QLabel* m_explanation;
    QPushButton* m_download;
    // Why the address was not opened.
    QLabel* m_refusal;
};
