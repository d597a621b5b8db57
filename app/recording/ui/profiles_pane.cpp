#include "profiles_pane.h"

#include "core/app_error.h"
#include "recording/profile_store.h"
#include "recording/recorder.h"
#include "recording/recording_texts.h"
#include "recording_ui.h"
#include "ui/buttons.h"
#include "ui/shell_actions.h"
#include "ui/theme.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const QColor kVinTeal{0x00, 0xE3, 0xAE};

// One profile; a press selects it.
class ProfileCard : public QWidget {
public:
    ProfileCard(ProfileStore& profiles, const LogProfile& profile, bool selected)
        : m_profiles(profiles), m_id(profile.id) {
        setObjectName(QStringLiteral("profileCard_") + profile.id);
        setAttribute(Qt::WA_StyledBackground);
        setCursor(Qt::PointingHandCursor);
        const QColor edge = selected ? theme::accent : theme::faded(Qt::white, 0.08);
        const QColor fill = selected ? theme::faded(theme::accent, 0.10) : theme::faded(Qt::white, 0.02);
        setStyleSheet(QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:10px;}")
                          .arg(objectName(), fill.name(QColor::HexArgb), edge.name(QColor::HexArgb)));
        setProperty("selected", selected);

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 10, 14, 10);
        column->setSpacing(4);
        auto* head = new QHBoxLayout;
        head->setSpacing(8);
        auto* name = recordingui::label(QStringLiteral("profileName"), theme::bodyFont(14, QFont::Bold),
                                        theme::text, true);
        name->setText(profile.name);
        head->addWidget(name, 1);
        if (!profile.builtIn) {
            auto* badge = new Badge(QStringLiteral("QEM"), theme::accent);
            badge->setObjectName(QStringLiteral("profileQemBadge"));
            head->addWidget(badge, 0, Qt::AlignTop);
        }
        if (profile.vin && !profile.vin->isEmpty()) {
            auto* badge = new Badge(QStringLiteral("VIN …") + profile.vin->right(4), kVinTeal);
            badge->setObjectName(QStringLiteral("profileVinBadge"));
            head->addWidget(badge, 0, Qt::AlignTop);
        }
        column->addLayout(head);
        if (!profile.description.isEmpty()) {
            auto* description = recordingui::label(QStringLiteral("profileDescription"),
                                                   theme::bodyFont(11.5), theme::muted, true);
            description->setText(profile.description);
            column->addWidget(description);
        }
        auto* summary = recordingui::label(QStringLiteral("profileSummary"),
                                           theme::bodyFont(11, QFont::DemiBold), theme::accentLight);
        summary->setText(profileSummaryLine(profile));
        column->addWidget(summary);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && isEnabled())
            m_profiles.selectProfile(m_id);
    }

private:
    ProfileStore& m_profiles;
    QString m_id;
};

} // namespace

ProfilesPane::ProfilesPane(ProfileStore& profiles, const Recorder& recorder, ShellActions& shell,
                           QWidget* parent)
    : Card(parent), m_profiles(profiles), m_recorder(recorder), m_shell(shell),
      m_import(buttons::flat(QString(), Icon::download, theme::accentLight)) {
    setObjectName(QStringLiteral("profilesPane"));
    m_import->setObjectName(QStringLiteral("importProfileButton"));
    m_import->setStyleSheet(m_import->styleSheet() + QStringLiteral("QPushButton{padding:3px 8px;}"));
    addTitleAccessory(recordingui::titleSlot(m_import));
    body()->addWidget(codeui::scrollColumn(QStringLiteral("profileList"), m_list), 1);
    m_list->setSpacing(8);
    connect(m_import, &QPushButton::clicked, this, &ProfilesPane::pickFile);
}

void ProfilesPane::refresh() {
    const bool recording = m_recorder.isRecording();
    setTitle(::tr(QStringLiteral("Profils de log"), QStringLiteral("Log profiles")));
    m_import->setText(::tr(QStringLiteral("IMPORTER"), QStringLiteral("IMPORT")));
    m_import->setEnabled(!recording);
    const ProfileStore& store = m_profiles;
    if (store.profiles() != m_shown || store.selectedProfile().id != m_shownSelection ||
        m_shownLanguage != currentLanguage())
        rebuild();
    for (QWidget* card :
         m_list->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        card->setEnabled(!recording);
}

void ProfilesPane::rebuild() {
    const ProfileStore& store = m_profiles;
    codeui::clear(m_list);
    m_shown = store.profiles();
    m_shownSelection = store.selectedProfile().id;
    m_shownLanguage = currentLanguage();
    for (const LogProfile& profile : m_shown)
        m_list->addWidget(new ProfileCard(m_profiles, profile, profile.id == m_shownSelection));
    m_list->addStretch(1);
}

void ProfilesPane::pickFile() {
    auto* dialog =
        new QFileDialog(this, ::tr(QStringLiteral("Importer un profil"), QStringLiteral("Import a profile")));
    dialog->setObjectName(QStringLiteral("importProfileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(::tr(QStringLiteral("Profils QEM"), QStringLiteral("QEM profiles")) +
                          QStringLiteral(" (*.qemprofile *.json)"));
    connect(dialog, &QFileDialog::fileSelected, this, &ProfilesPane::importFrom);
    dialog->open();
}

void ProfilesPane::importFrom(const QString& path) {
    try {
        const LogProfile profile = m_profiles.importProfile(path);
        m_shell.showNotice(importedNotice(profile));
    } catch (const AppError& e) {
        m_shell.showNotice(e.message());
    }
}
