#include "recording_pane.h"

#include "connection/vehicle_connection.h"
#include "core/app_error.h"
#include "core/app_state.h"
#include "core/detached.h"
#include "diagnostics/code_summary.h"
#include "recording/channel_info.h"
#include "recording/profile_store.h"
#include "recording/recorder.h"
#include "recording/recording_texts.h"
#include "recording_ui.h"
#include "ui/busy_indicator.h"
#include "ui/buttons.h"
#include "ui/shell_actions.h"
#include "ui/theme.h"
#include "unsaved_drives_banner.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <utility>

namespace {

constexpr int kChipColumns = 2;

QLabel* channelChip(const QString& id) {
    auto* chip = new QLabel;
    chip->setObjectName(QStringLiteral("channelChip_") + id);
    chip->setFont(theme::bodyFont(11.5, QFont::DemiBold));
    // A long name and its value wrap in a narrow pane rather than run out of the chip.
    chip->setWordWrap(true);
    chip->setStyleSheet(
        QStringLiteral("QLabel{background:%1;border:1px solid %2;border-radius:8px;padding:4px 9px;}")
            .arg(theme::faded(Qt::white, 0.04).name(QColor::HexArgb),
                 theme::faded(Qt::white, 0.10).name(QColor::HexArgb)));
    return chip;
}

} // namespace

RecordingPane::RecordingPane(Recorder& recorder, const ProfileStore& profiles,
                             const VehicleConnection& connection, AppState& app, ShellActions& shell,
                             QWidget* parent)
    : Card(parent), m_recorder(recorder), m_profiles(profiles), m_connection(connection), m_app(app),
      m_shell(shell), m_badge(new Badge(QString(), theme::alert)),
      m_profileName(recordingui::label(QStringLiteral("recordingProfileName"), theme::titleFont(16),
                                       theme::text, true)),
      m_name(recordingui::field(QStringLiteral("clientNameField"), Icon::person)),
      m_phone(recordingui::field(QStringLiteral("clientPhoneField"), Icon::phone)),
      m_email(recordingui::field(QStringLiteral("clientEmailField"), Icon::mail)), m_chips(new QGridLayout),
      m_unsaved(new UnsavedDrivesBanner(recorder, shell)), m_main(buttons::filled(QString(), Icon::record)),
      m_busy(new BusyIndicator(18, m_main)),
      m_marker(buttons::outlined(QString(), theme::warning, Icon::flag)),
      m_help(recordingui::label(QStringLiteral("recordingHelp"), theme::bodyFont(11.5), theme::muted, true)) {
    setObjectName(QStringLiteral("recordingPane"));
    m_badge->setObjectName(QStringLiteral("recordingBadge"));
    addTitleAccessory(recordingui::titleSlot(m_badge));
    body()->addWidget(m_profileName);

    auto* contactRow = new QHBoxLayout;
    contactRow->setSpacing(8);
    contactRow->addWidget(m_name, 1);
    contactRow->addWidget(m_phone, 1);
    body()->addLayout(contactRow);
    body()->addWidget(m_email);
    for (QLineEdit* field : {m_name, m_phone, m_email})
        connect(field, &QLineEdit::returnPressed, this, &RecordingPane::storeContact);

    QVBoxLayout* chipColumn = nullptr;
    QScrollArea* scroll = codeui::scrollColumn(QStringLiteral("channelChips"), chipColumn);
    m_chips->setContentsMargins(0, 0, 0, 0);
    m_chips->setSpacing(6);
    for (int column = 0; column < kChipColumns; ++column)
        m_chips->setColumnStretch(column, 1);
    chipColumn->addLayout(m_chips);
    chipColumn->addStretch(1);
    body()->addSpacing(4);
    body()->addWidget(scroll, 1);

    m_main->setObjectName(QStringLiteral("recordMainButton"));
    m_main->setMinimumHeight(52);
    m_busy->setObjectName(QStringLiteral("recordBusy"));
    m_busy->hide();
    m_marker->setObjectName(QStringLiteral("recordMarkerButton"));
    m_marker->setMinimumHeight(40);
    body()->addWidget(m_unsaved);
    body()->addWidget(m_main);
    body()->addWidget(m_marker);
    body()->addWidget(m_help);

    connect(m_main, &QPushButton::clicked, this, &RecordingPane::mainPressed);
    connect(m_marker, &QPushButton::clicked, this, [this] { m_recorder.addMarker(); });
}

void RecordingPane::refresh() {
    const Recorder& recorder = m_recorder;
    const bool recording = recorder.isRecording();
    const bool busy = recorder.isBusy();
    // While recording, the profile on show is the one recorded, whatever the list does.
    const LogProfile& profile = recording ? *recorder.profile() : m_profiles.selectedProfile();

    setTitle(::tr(QStringLiteral("Enregistrement"), QStringLiteral("Recording")));
    m_badge->setVisible(recording);
    m_badge->setText(::tr(QStringLiteral("● EN COURS"), QStringLiteral("● RECORDING")));
    m_profileName->setText(profile.name);

    // The contact fields follow the settings (the driving diagnosis's contact
    // dialog stores them too) except where the user is typing: START would
    // otherwise store stale fields over what was entered there.
    const Settings& settings = m_app.settings();
    for (const auto& [field, stored] :
         {std::pair{m_name, &settings.clientName}, std::pair{m_phone, &settings.clientPhone},
          std::pair{m_email, &settings.clientEmail}}) {
        if (!field->isModified() && field->text() != *stored)
            field->setText(*stored);
    }
    m_name->setPlaceholderText(::tr(QStringLiteral("Nom"), QStringLiteral("Name")));
    m_phone->setPlaceholderText(::tr(QStringLiteral("Téléphone"), QStringLiteral("Phone")));
    m_email->setPlaceholderText(QStringLiteral("E-mail"));
    for (QLineEdit* field : {m_name, m_phone, m_email})
        field->setEnabled(!recording);

    if (profile.channels != m_chipIds || profile.id != m_chipProfile || m_chipLanguage != currentLanguage())
        rebuildChips(profile);
    for (const QString& id : m_chipIds) {
        const std::optional<double> value = recorder.channelValue(id);
        QLabel* chip = m_chipLabels.value(id);
        chip->setText(channelChipText(channelInfo(id, profile), value));
        codeui::setColour(chip, value ? theme::text : theme::dimText);
    }

    m_unsaved->refresh();
    if (m_mainShowsStop != recording) {
        m_mainShowsStop = recording;
        buttons::setFilled(m_main, recording ? Icon::stop : Icon::record,
                           recording ? theme::alert : theme::accent);
    }
    m_main->setText(
        recording
            ? ::tr(QStringLiteral("ARRÊTER  ·  %1  ·  %2 pts"), QStringLiteral("STOP  ·  %1  ·  %2 pts"))
                  .arg(minutesSeconds(recorder.elapsed()))
                  .arg(recorder.sampleCount())
            : ::tr(QStringLiteral("DÉMARRER L'ENREGISTREMENT"), QStringLiteral("START RECORDING")));
    m_main->setEnabled(!busy && (recording || isLinkActive(m_connection.status())));
    // While busy the button's icon gives way to the turning arc.
    if (busy != m_busy->isVisible()) {
        m_busy->setVisible(busy);
        m_main->setIconSize(busy ? QSize(0, 0) : QSize(18, 18));
    }
    m_busy->move(16, (m_main->height() - m_busy->height()) / 2);

    const auto markers = qsizetype(recorder.events().size());
    QString marker = ::tr(QStringLiteral("MARQUEUR"), QStringLiteral("MARKER"));
    if (recording && markers > 0)
        marker += QStringLiteral(" (%1)").arg(markers);
    m_marker->setText(marker);
    m_marker->setEnabled(recording);

    m_help->setText(
        recording ? ::tr(QStringLiteral("Roulez normalement. Appuyez sur MARQUEUR au moment du problème "
                                        "(à-coup, bruit, voyant…)."),
                         QStringLiteral("Drive normally. Press MARKER when the problem happens (jerk, "
                                        "noise, warning light…)."))
                  : ::tr(QStringLiteral("Les codes défaut sont relevés au début et à la fin. Le log est "
                                        "chiffré : seul QEM peut le lire."),
                         QStringLiteral("Trouble codes are read at the start and at the end. The log is "
                                        "encrypted: only QEM can read it.")));
}

void RecordingPane::rebuildChips(const LogProfile& profile) {
    while (QLayoutItem* item = m_chips->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_chipLabels.clear();
    m_chipIds = profile.channels;
    m_chipProfile = profile.id;
    m_chipLanguage = currentLanguage();
    int index = 0;
    for (const QString& id : m_chipIds) {
        if (m_chipLabels.contains(id))
            continue;
        QLabel* chip = channelChip(id);
        m_chipLabels.insert(id, chip);
        m_chips->addWidget(chip, index / kChipColumns, index % kChipColumns);
        ++index;
    }
}

void RecordingPane::storeContact() {
    const QString name = m_name->text();
    const QString phone = m_phone->text();
    const QString email = m_email->text();
    m_app.changeSettings([&name, &phone, &email](Settings& settings) {
        settings.clientName = name;
        settings.clientPhone = phone;
        settings.clientEmail = email;
    });
    for (QLineEdit* field : {m_name, m_phone, m_email})
        field->setModified(false);
}

void RecordingPane::mainPressed() {
    storeContact();
    if (m_recorder.isRecording()) {
        runDetached(stop());
        return;
    }
    const LogProfile profile = m_profiles.selectedProfile();
    if (const auto mismatch = vehicleMismatch(profile, m_connection.vin())) {
        m_shell.showNotice(*mismatch);
        return;
    }
    runDetached(m_recorder.startRecording(profile));
}

QCoro::Task<> RecordingPane::stop() {
    QPointer<RecordingPane> self(this);
    ShellActions* shell = &m_shell;
    try {
        const std::optional<LogInfo> saved = co_await m_recorder.stopRecording();
        if (self && saved)
            shell->showNotice(logSavedNotice(*saved));
    } catch (const AppError& e) {
        // The drive stays in memory, unsaved; say why rather than nothing.
        if (self)
            shell->showNotice(recordingFailedText(e.message()));
    }
}
