#include "vehicle_details_dialog.h"

#include "cloud/account_session.h"
#include "cloud/telemetry.h"
#include "connection/vehicle_connection.h"
#include "core/app_error.h"
#include "core/detached.h"
#include "core/texts.h"
#include "ui/busy_indicator.h"
#include "ui/buttons.h"
#include "ui/theme.h"
#include "vehicle/tuned_texts.h"
#include "vehicle/tuned_vehicles.h"
#include "vehicle/ui/flag_vehicle_dialog.h"
#include "vehicle/ui/recalls_dialog.h"
#include "vehicle/ui/vehicle_texts.h"
#include "vehicle/vehicle_info_store.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {
// Wide enough for its three buttons in either language when staff see the flag one.
constexpr int kPanelWidth = 720;
constexpr int kFieldsMaxHeight = 330;
constexpr int kLabelColumn = 190;
} // namespace

VehicleDetailsDialog::VehicleDetailsDialog(const VehicleObjects& objects, ShellActions& shell, QWidget* host)
    : Overlay(host, kPanelWidth), m_objects(objects), m_shell(shell), m_body(new QWidget),
      m_bodyLayout(new QVBoxLayout(m_body)),
      m_recallsButton(buttons::filled(
          ::tr(QStringLiteral("RAPPELS ET BULLETINS"), QStringLiteral("RECALLS AND BULLETINS")),
          Icon::article)),
      m_banner(new QWidget), m_bannerLogo(new QLabel), m_bannerText(new QLabel),
      m_flagButton(buttons::outlined(QString(), theme::accent)) {
    setObjectName(QStringLiteral("vehicleDetailsDialog"));
    QVBoxLayout* layout = panelLayout();
    const std::optional<QString> vin = m_objects.connection.vin();

    QFont titleFont = theme::titleFont(12, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    layout->addWidget(
        vehicle_ui::label(QStringLiteral("detailsTitle"),
                          ::tr(QStringLiteral("DÉTAILS DU VÉHICULE"), QStringLiteral("VEHICLE DETAILS")),
                          titleFont, theme::text));
    QLabel* vinLabel =
        vehicle_ui::label(QStringLiteral("detailsVin"), vin && !vin->isEmpty() ? *vin : QStringLiteral("—"),
                          theme::titleFont(10.5, QFont::DemiBold), theme::muted);
    vinLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(vinLabel);

    m_banner->setObjectName(QStringLiteral("tunedBanner"));
    m_banner->setAttribute(Qt::WA_StyledBackground);
    m_bannerLogo->setPixmap(vehicle_ui::qemLogo(14, devicePixelRatioF()));
    m_bannerText->setObjectName(QStringLiteral("tunedBannerText"));
    m_bannerText->setFont(theme::bodyFont(11, QFont::DemiBold));
    m_bannerText->setWordWrap(true);
    auto* bannerLayout = new QHBoxLayout(m_banner);
    bannerLayout->setContentsMargins(12, 8, 12, 8);
    bannerLayout->setSpacing(10);
    bannerLayout->addWidget(m_bannerLogo, 0, Qt::AlignVCenter);
    bannerLayout->addWidget(m_bannerText, 1);
    layout->addWidget(m_banner);

    m_bodyLayout->setContentsMargins(0, 4, 0, 4);
    m_bodyLayout->setSpacing(10);
    layout->addWidget(m_body);

    QLabel* source = vehicle_ui::label(
        QStringLiteral("detailsSource"),
        ::tr(QStringLiteral("Source : NHTSA vPIC (base officielle des véhicules vendus aux États-Unis)"),
             QStringLiteral("Source: NHTSA vPIC (official database of vehicles sold in the United States)")),
        theme::bodyFont(9.5), theme::dimText);
    source->setWordWrap(true);
    layout->addWidget(source);

    auto* buttonRow = new QHBoxLayout;
    m_recallsButton->setObjectName(QStringLiteral("recallsButton"));
    connect(m_recallsButton, &QPushButton::clicked, this, &VehicleDetailsDialog::openRecalls);
    QPushButton* close = buttons::flat(::tr(QStringLiteral("FERMER"), QStringLiteral("CLOSE")));
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &Overlay::dismiss);
    m_flagButton->setObjectName(QStringLiteral("flagButton"));
    m_flagButton->setIcon(QIcon(vehicle_ui::qemLogo(12, devicePixelRatioF())));
    m_flagButton->setIconSize({31, 12});
    connect(m_flagButton, &QPushButton::clicked, this, &VehicleDetailsDialog::openFlag);
    buttonRow->addWidget(m_recallsButton);
    buttonRow->addWidget(m_flagButton);
    buttonRow->addStretch(1);
    buttonRow->addWidget(close);
    layout->addLayout(buttonRow);

    // A status may come, or the account change, while the dialog is open.
    connect(&m_objects.tuned, &TunedVehicles::changed, this, &VehicleDetailsDialog::renderTuned);
    connect(&m_objects.session, &AccountSession::changed, this, &VehicleDetailsDialog::renderTuned);
    renderTuned();

    m_objects.telemetry.logEvent(
        QStringLiteral("fiche_vehicule"),
        ordered_json{{"vin", vin ? ordered_json(utf8(*vin)) : ordered_json(nullptr)}});
    load();
}

void VehicleDetailsDialog::load() {
    m_info.reset();
    m_error.reset();
    render();
    runDetached(loadRecord(++m_generation));
}

QCoro::Task<> VehicleDetailsDialog::loadRecord(quint64 generation) {
    QPointer<VehicleDetailsDialog> self(this);
    std::optional<VehicleInfo> info;
    std::optional<QString> error;
    try {
        info = co_await m_objects.vehicleInfo.vehicleInfoForCurrentVin();
    } catch (const std::exception& e) {
        error = vehicle_ui::withoutExceptionPrefix(failureText(e));
    }
    if (!self || generation != m_generation)
        co_return;
    m_info = std::move(info);
    m_error = std::move(error);
    render();
}

void VehicleDetailsDialog::render() {
    vehicle_ui::clearLayout(m_bodyLayout);
    if (m_error) {
        QLabel* text = vehicle_ui::label(QStringLiteral("detailsError"),
                                         ::tr(QStringLiteral("Impossible de récupérer la fiche : %1."),
                                              QStringLiteral("Unable to retrieve the vehicle record: %1."))
                                             .arg(*m_error),
                                         theme::bodyFont(11.5), theme::error);
        text->setWordWrap(true);
        m_bodyLayout->addWidget(text);
        QPushButton* retry = buttons::outlined(::tr(QStringLiteral("Réessayer"), QStringLiteral("Retry")),
                                               theme::text, Icon::refresh);
        retry->setObjectName(QStringLiteral("retryButton"));
        connect(retry, &QPushButton::clicked, this, &VehicleDetailsDialog::load);
        m_bodyLayout->addWidget(retry, 0, Qt::AlignLeft);
    } else if (!m_info) {
        auto* busy = new BusyIndicator(28);
        busy->setObjectName(QStringLiteral("detailsBusy"));
        m_bodyLayout->addWidget(busy, 0, Qt::AlignHCenter);
    } else if (m_info->isEmpty()) {
        QLabel* text = vehicle_ui::label(
            QStringLiteral("detailsNotFound"),
            ::tr(
                QStringLiteral(
                    "Ce VIN n'est pas dans la base américaine (véhicule non destiné au marché US ?)."),
                QStringLiteral("This VIN is not in the US database (vehicle not built for the US market?).")),
            theme::bodyFont(11.5), theme::text);
        text->setWordWrap(true);
        m_bodyLayout->addWidget(text);
    } else {
        QLabel* title = vehicle_ui::label(QStringLiteral("detailsVehicleTitle"), m_info->title(),
                                          theme::titleFont(11, QFont::Bold), theme::accent);
        title->setWordWrap(true);
        m_bodyLayout->addWidget(title);
        auto* fields = new QWidget;
        fields->setObjectName(QStringLiteral("detailsFields"));
        auto* grid = new QGridLayout(fields);
        grid->setContentsMargins(0, 0, 8, 0);
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(6);
        grid->setColumnMinimumWidth(0, kLabelColumn);
        grid->setColumnStretch(1, 1);
        int row = 0;
        for (const auto& [caption, value] : m_info->displayFields()) {
            QLabel* name =
                vehicle_ui::label(QStringLiteral("fieldLabel"), caption, theme::bodyFont(10.5), theme::muted);
            name->setFixedWidth(kLabelColumn);
            QLabel* text = vehicle_ui::label(QStringLiteral("fieldValue"), value,
                                             theme::bodyFont(11, QFont::DemiBold), theme::text);
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            text->setWordWrap(true);
            grid->addWidget(name, row, 0, Qt::AlignTop);
            grid->addWidget(text, row, 1, Qt::AlignTop);
            ++row;
        }
        auto* scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("detailsScroll"));
        scroll->setWidget(fields);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
        fields->setStyleSheet(QStringLiteral("background:transparent;"));
        scroll->setFixedHeight(std::min(kFieldsMaxHeight, fields->sizeHint().height() + 4));
        m_bodyLayout->addWidget(scroll);
        if (const std::optional<QString> note = m_info->decodeNote()) {
            QLabel* text = vehicle_ui::label(
                QStringLiteral("detailsNote"),
                ::tr(QStringLiteral("Remarque vPIC : %1"), QStringLiteral("vPIC note: %1")).arg(*note),
                theme::bodyFont(9.5), theme::muted);
            text->setWordWrap(true);
            m_bodyLayout->addWidget(text);
        }
    }
    m_recallsButton->setVisible(m_info && !m_info->isEmpty());
    // The panel's layout keeps the body's old height until its own layout
    // runs: the body is given its height for the panel's width at once.
    vehicle_ui::showItems(m_bodyLayout);
    const int width = kPanelWidth - 56;
    m_body->setFixedHeight(m_bodyLayout->hasHeightForWidth() ? m_bodyLayout->totalHeightForWidth(width)
                                                             : m_bodyLayout->totalSizeHint().height());
    fitPanel();
}

void VehicleDetailsDialog::renderTuned() {
    const std::optional<TunedVehicleStatus>& status = m_objects.tuned.status();
    const bool staff = m_objects.session.isStaff();
    const std::optional<TunedBannerText> banner = tunedBannerText(status, staff);
    m_banner->setVisible(banner.has_value());
    if (banner) {
        const QColor colour = banner->mismatch ? theme::warning : theme::accent;
        m_bannerText->setText(banner->text);
        m_bannerText->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(colour.name()));
        m_banner->setStyleSheet(
            QStringLiteral("#tunedBanner{background:%1;border:1px solid %2;border-radius:10px;}")
                .arg(theme::faded(colour, 0.08).name(QColor::HexArgb),
                     theme::faded(colour, 0.35).name(QColor::HexArgb)));
    }
    const std::optional<QString>& vin = m_objects.connection.vin();
    m_flagButton->setVisible(staff && vin && vin->size() == 17);
    m_flagButton->setText(
        status ? ::tr(QStringLiteral("VÉHICULE QEM"), QStringLiteral("QEM VEHICLE"))
               : ::tr(QStringLiteral("MARQUER VÉHICULE QEM"), QStringLiteral("FLAG AS QEM VEHICLE")));
    fitPanel();
}

void VehicleDetailsDialog::openFlag() {
    auto* dialog = new FlagVehicleDialog(m_objects.tuned, m_objects.connection,
                                         m_info ? m_info->title() : QString(), parentWidget());
    connect(dialog, &Overlay::dismissed, this, [this] {
        render();
        renderTuned();
    });
    dialog->open();
}

void VehicleDetailsDialog::openRecalls() {
    auto* dialog = new RecallsBulletinsDialog(m_objects.vehicleInfo, m_objects.recalls, m_objects.connection,
                                              m_objects.codes, m_objects.telemetry, m_shell, parentWidget());
    dialog->open();
}
