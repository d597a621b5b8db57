#include "flag_vehicle_dialog.h"

#include "connection/vehicle_connection.h"
#include "core/app_error.h"
#include "core/detached.h"
#include "core/texts.h"
#include "ui/buttons.h"
#include "ui/theme.h"
#include "vehicle/tuned_texts.h"
#include "vehicle/tuned_vehicles.h"
#include "vehicle/ui/vehicle_texts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kPanelWidth = 520;

QString segmentStyle(bool first) {
    const QString corners =
        first ? QStringLiteral("border-top-left-radius:8px;border-bottom-left-radius:8px;")
              : QStringLiteral("border-top-right-radius:8px;border-bottom-right-radius:8px;");
    return QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;padding:6px 16px;%4}"
                          "QPushButton:checked{background:%5;color:%6;border-color:%5;}"
                          "QPushButton:disabled{color:%7;}")
        .arg(theme::faded(Qt::white, 0.04).name(QColor::HexArgb), theme::muted.name(),
             theme::faded(Qt::white, 0.12).name(QColor::HexArgb), corners, theme::accent.name(),
             theme::text.name(), theme::dim.name());
}

QLabel* caption(const QString& text) {
    return vehicle_ui::label(QStringLiteral("flagCaption"), text, theme::bodyFont(10, QFont::DemiBold),
                             theme::muted);
}

} // namespace

FlagVehicleDialog::FlagVehicleDialog(TunedVehicles& tuned, const VehicleConnection& connection,
                                     const QString& vehicleTitle, QWidget* host)
    : Overlay(host, kPanelWidth), m_tuned(tuned), m_connection(connection),
      m_label(vehicle_ui::field(QStringLiteral("labelField"))),
      m_tune(vehicle_ui::field(QStringLiteral("tuneField"))),
      m_owner(vehicle_ui::field(QStringLiteral("ownerField"))),
      m_note(vehicle_ui::field(QStringLiteral("noteField"))), m_mode(new QButtonGroup(this)),
      m_error(vehicle_ui::label(QStringLiteral("flagError"), QString(), theme::bodyFont(10.5), theme::error)),
      m_cancel(buttons::flat(::tr(QStringLiteral("ANNULER"), QStringLiteral("CANCEL")))),
      m_save(buttons::filled(::tr(QStringLiteral("ENREGISTRER"), QStringLiteral("SAVE")))) {
    setObjectName(QStringLiteral("flagVehicleDialog"));
    QVBoxLayout* layout = panelLayout();
    layout->setSpacing(8);
    const std::optional<TunedVehicleStatus>& status = m_tuned.status();
    const std::optional<QString>& vin = m_connection.vin();

    QFont titleFont = theme::titleFont(12, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    layout->addWidget(vehicle_ui::label(
        QStringLiteral("flagTitle"),
        status
            ? ::tr(QStringLiteral("Mettre à jour le véhicule QEM"), QStringLiteral("Update the QEM vehicle"))
            : ::tr(QStringLiteral("Marquer comme véhicule QEM"), QStringLiteral("Flag as QEM vehicle")),
        titleFont, theme::text));
    QLabel* vinLabel =
        vehicle_ui::label(QStringLiteral("flagVin"), vin && !vin->isEmpty() ? *vin : QStringLiteral("—"),
                          theme::titleFont(10.5, QFont::DemiBold), theme::muted);
    vinLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(vinLabel);
    layout->addSpacing(6);

    const QString label = status ? status->text("label") : QString();
    m_label->setText(label.isEmpty() ? vehicleTitle : label);
    // An update starts from the record, so that saving it never wipes what it holds.
    m_tune->setText(status ? status->text("tune") : QString());
    m_owner->setText(status ? status->text("owner_name") : QString());
    m_note->setText(status ? status->text("note") : QString());
    const std::pair<QString, QLineEdit*> fields[] = {
        {::tr(QStringLiteral("Véhicule (ex. Camaro ZL1 2018)"),
              QStringLiteral("Vehicle (e.g. Camaro ZL1 2018)")),
         m_label},
        {::tr(QStringLiteral("Reprog (ex. E85, stage 1)"), QStringLiteral("Tune (e.g. E85, stage 1)")),
         m_tune},
        {::tr(QStringLiteral("Client (facultatif)"), QStringLiteral("Customer (optional)")), m_owner},
        {::tr(QStringLiteral("Note (facultatif)"), QStringLiteral("Note (optional)")), m_note},
    };
    for (const auto& [text, edit] : fields) {
        layout->addWidget(caption(text));
        layout->addWidget(edit);
    }

    layout->addSpacing(4);
    auto* modeRow = new QHBoxLayout;
    modeRow->setSpacing(0);
    const std::pair<const char*, QString> modes[] = {
        {"modeShop", ::tr(QStringLiteral("Atelier"), QStringLiteral("Shop"))},
        {"modeRemote", ::tr(QStringLiteral("À distance"), QStringLiteral("Remote"))},
    };
    for (int index = 0; index < 2; ++index) {
        auto* segment = new QPushButton(modes[index].second);
        segment->setObjectName(QLatin1String(modes[index].first));
        segment->setCheckable(true);
        segment->setCursor(Qt::PointingHandCursor);
        segment->setFont(theme::titleFont(8.5, QFont::Bold));
        segment->setStyleSheet(segmentStyle(index == 0));
        m_mode->addButton(segment, index);
        modeRow->addWidget(segment);
    }
    m_mode->button(status && status->text("mode") == QLatin1String("distance") ? 1 : 0)->setChecked(true);
    modeRow->addStretch(1);
    layout->addLayout(modeRow);

    QLabel* info = vehicle_ui::label(QStringLiteral("flagInfo"),
                                     calibrationReferenceText(int(m_connection.calibrations().size())),
                                     theme::bodyFont(10), theme::muted);
    info->setWordWrap(true);
    layout->addWidget(info);
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);

    auto* buttonRow = new QHBoxLayout;
    m_cancel->setObjectName(QStringLiteral("flagCancelButton"));
    m_save->setObjectName(QStringLiteral("flagSaveButton"));
    m_saveText = m_save->text();
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_cancel);
    buttonRow->addWidget(m_save);
    layout->addSpacing(6);
    layout->addLayout(buttonRow);
    connect(m_cancel, &QPushButton::clicked, this, &Overlay::dismiss);
    connect(m_save, &QPushButton::clicked, this, &FlagVehicleDialog::startSave);
    fitPanel();
}

void FlagVehicleDialog::startSave() {
    if (!m_saving)
        runDetached(save());
}

QCoro::Task<> FlagVehicleDialog::save() {
    QPointer<FlagVehicleDialog> self(this);
    setSaving(true);
    showError(QString());
    std::optional<QString> failure;
    try {
        co_await m_tuned.flagTunedVehicle(
            m_label->text().trimmed(),
            m_mode->checkedId() == 1 ? QStringLiteral("distance") : QStringLiteral("atelier"),
            m_note->text().trimmed(), m_owner->text().trimmed(), m_tune->text().trimmed());
    } catch (const std::exception& e) {
        failure = vehicle_ui::withoutExceptionPrefix(failureText(e));
    }
    // Closed meanwhile (backdrop, Escape): the car is recorded all the same.
    if (!self)
        co_return;
    setSaving(false);
    if (!failure) {
        dismiss();
        co_return;
    }
    showError(*failure);
}

void FlagVehicleDialog::setSaving(bool saving) {
    m_saving = saving;
    m_cancel->setEnabled(!saving);
    m_save->setEnabled(!saving);
    m_save->setText(saving ? QStringLiteral("…") : m_saveText);
}

void FlagVehicleDialog::showError(const QString& text) {
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    fitPanel();
}
