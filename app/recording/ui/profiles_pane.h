#pragma once

#include "core/texts.h"
#include "recording/log_profile.h"
#include "ui/card.h"

#include <QList>

class ProfileStore;
class QPushButton;
class QVBoxLayout;
class Recorder;
class ShellActions;

// The LOGS tab's list of log profiles: one card per profile, the selected one
// highlighted; a card selects its profile, IMPORT copies a profile file in.
// Nothing here can change while a recording runs.
class ProfilesPane : public Card {
    Q_OBJECT
public:
    ProfilesPane(ProfileStore& profiles, const Recorder& recorder, ShellActions& shell,
                 QWidget* parent = nullptr);

    void refresh();
    // Imports the profile file at `path` and says how it went (what IMPORT does
    // once the user has picked a file).
    void importFrom(const QString& path);

private:
    void pickFile();
    void rebuild();

    ProfileStore& m_profiles;
    const Recorder& m_recorder;
    ShellActions& m_shell;
    QPushButton* m_import;
    QVBoxLayout* m_list;
    // What the cards show, so they are rebuilt only when that changes.
    QList<LogProfile> m_shown;
    QString m_shownSelection;
    AppLang m_shownLanguage = AppLang::fr;
};
