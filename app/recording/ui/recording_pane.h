#pragma once

#include "core/texts.h"
#include "recording/log_profile.h"
#include "ui/card.h"

#include <QCoroTask>
#include <QHash>
#include <QStringList>
#include <optional>

class AppState;
class Badge;
class BusyIndicator;
class ProfileStore;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class Recorder;
class ShellActions;
class UnsavedDrivesBanner;
class VehicleConnection;

// The LOGS tab's recording pane: the profile to record, the customer's contact
// details, one chip per channel with its live value, the main START/STOP
// button with the elapsed time and sample count, and the MARKER button.
class RecordingPane : public Card {
    Q_OBJECT
public:
    RecordingPane(Recorder& recorder, const ProfileStore& profiles, const VehicleConnection& connection,
                  AppState& app, ShellActions& shell, QWidget* parent = nullptr);

    void refresh();

private:
    void storeContact();
    void mainPressed();
    QCoro::Task<> stop();
    void rebuildChips(const LogProfile& profile);

    Recorder& m_recorder;
    const ProfileStore& m_profiles;
    const VehicleConnection& m_connection;
    AppState& m_app;
    ShellActions& m_shell;
    Badge* m_badge;
    QLabel* m_profileName;
    QLineEdit* m_name;
    QLineEdit* m_phone;
    QLineEdit* m_email;
    QGridLayout* m_chips;
    QHash<QString, QLabel*> m_chipLabels;
    QStringList m_chipIds;
    QString m_chipProfile;
    AppLang m_chipLanguage = AppLang::fr;
    UnsavedDrivesBanner* m_unsaved;
    QPushButton* m_main;
    BusyIndicator* m_busy;
    QPushButton* m_marker;
    QLabel* m_help;
    std::optional<bool> m_mainShowsStop;
};
