#include "vin_bar.h"

#include "cloud/account_session.h"
#include "connection/vehicle_connection.h"
#include "core/app_state.h"
#include "core/texts.h"
#include "diagnostics/vehicle_identity.h"
#include "ui/icons.h"
#include "ui/shell_actions.h"
#include "ui/theme.h"
#include "vehicle/tuned_vehicles.h"
#include "vehicle/ui/tuned_badge.h"
#include "vehicle/ui/vehicle_details_dialog.h"
#include "vehicle/vehicle_info_store.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QString chipStyle() {
    return QStringLiteral(
               "QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:8px;padding:2px 9px;}"
               "QPushButton:hover{border-color:%4;}")
        .arg(theme::faded(Qt::white, 0.04).name(QColor::HexArgb), theme::text.name(),
             theme::faded(Qt::white, 0.08).name(QColor::HexArgb),
             theme::faded(Qt::white, 0.22).name(QColor::HexArgb));
}
QString detailsStyle() {
    return QStringLiteral(
               "QPushButton{background:transparent;color:%1;border:none;padding:0 2px;text-align:left;}"
               "QPushButton:hover{color:%2;}")
        .arg(theme::accentLight.name(), theme::text.name());
}
} // namespace

VinBar::VinBar(const VehicleObjects& objects, ShellActions& shell, QWidget* parent)
    : QWidget(parent), m_objects(objects), m_shell(shell), m_vinButton(new QPushButton),
      m_copyButton(new QPushButton), m_detailsButton(new QPushButton), m_badge(new TunedBadge) {
    setObjectName(QStringLiteral("vinBar"));
    m_vinButton->setObjectName(QStringLiteral("vinButton"));
    m_copyButton->setObjectName(QStringLiteral("copyVinButton"));
    for (QPushButton* button : {m_vinButton, m_copyButton}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(chipStyle());
        button->setIconSize({16, 16});
    }
    m_vinButton->setFont(theme::titleFont(8.5, QFont::DemiBold));
    m_copyButton->setIcon(icons::icon(Icon::copy, theme::muted, 16));
    m_detailsButton->setObjectName(QStringLiteral("vehicleDetailsButton"));
    m_detailsButton->setCursor(Qt::PointingHandCursor);
    m_detailsButton->setStyleSheet(detailsStyle());
    m_detailsButton->setFont(theme::bodyFont(9.5, QFont::DemiBold));
    m_detailsButton->setIcon(icons::icon(Icon::car, theme::accentLight, 14));
    m_detailsButton->setIconSize({14, 14});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* firstRow = new QHBoxLayout;
    firstRow->setSpacing(6);
    firstRow->addWidget(m_vinButton);
    firstRow->addWidget(m_copyButton);
    firstRow->addStretch(1);
    layout->addLayout(firstRow);
    auto* secondRow = new QHBoxLayout;
    secondRow->setSpacing(8);
    secondRow->addWidget(m_detailsButton);
    secondRow->addWidget(m_badge);
    secondRow->addStretch(1);
    layout->addLayout(secondRow);
    connect(m_vinButton, &QPushButton::clicked, this, [this] { m_objects.app.toggleVinMask(); });
    connect(m_copyButton, &QPushButton::clicked, this, &VinBar::copyVin);
    connect(m_detailsButton, &QPushButton::clicked, this, &VinBar::openDetails);
    refresh();
}

void VinBar::refresh() {
    const bool masked = m_objects.app.vinMasked();
    const auto& vin = m_objects.connection.vin();
    const QString shown = maskedVin(vin, masked);
    // Short VINs are shown whole even while masked: the eye follows what is on screen.
    const bool full = !masked || (vin && vin->size() < 8);
    m_vinButton->setText(QStringLiteral("VIN  ") + shown);
    // Setting an icon relays out the bar: only when the eye changes.
    if (full != m_shownInFull) {
        m_shownInFull = full;
        m_vinButton->setIcon(icons::icon(full ? Icon::eye : Icon::eyeOff, theme::muted, 16));
    }
    m_vinButton->setToolTip(!full ? ::tr(QStringLiteral("Afficher le VIN"), QStringLiteral("Show VIN"))
                                  : ::tr(QStringLiteral("Masquer le VIN (vidéos, captures)"),
                                         QStringLiteral("Hide VIN (videos, screenshots)")));
    m_copyButton->setVisible(vin && !vin->isEmpty());
    m_copyButton->setToolTip(::tr(QStringLiteral("Copier le VIN"), QStringLiteral("Copy VIN")));
    const std::optional<VehicleInfo>& info = m_objects.vehicleInfo.current();
    const QString title = info ? info->title() : QString();
    const QString wholeTitle =
        title.isEmpty() ? ::tr(QStringLiteral("Détails du véhicule"), QStringLiteral("Vehicle details"))
                        : title;
    // Eliding lays the title out: only for another title, budget or font.
    const QFont font = m_detailsButton->font();
    if (wholeTitle != m_elidedFrom || m_titleBudget != m_elidedBudget || font != m_elidedFont) {
        m_elidedFrom = wholeTitle;
        m_elidedBudget = m_titleBudget;
        m_elidedFont = font;
        m_elidedTitle = QFontMetrics(font).elidedText(wholeTitle, Qt::ElideRight, m_titleBudget);
    }
    const QString& shownTitle = m_elidedTitle;
    m_detailsButton->setText(shownTitle);
    m_detailsButton->setToolTip(shownTitle == wholeTitle ? QString() : wholeTitle);
    m_detailsButton->setVisible(vin && !vin->isEmpty());
    if (vin && !vin->isEmpty())
        m_badge->refresh(m_objects.tuned.status(), m_objects.session.isStaff());
    else
        m_badge->hide();
}

void VinBar::setTitleBudget(int pixels) {
    if (pixels == m_titleBudget)
        return;
    m_titleBudget = pixels;
    refresh();
}

void VinBar::openDetails() {
    auto* dialog = new VehicleDetailsDialog(m_objects, m_shell, window());
    dialog->open();
}

void VinBar::copyVin() {
    const auto& vin = m_objects.connection.vin();
    if (!vin || vin->isEmpty())
        return;
    QGuiApplication::clipboard()->setText(*vin);
    m_shell.showNotice(::tr(QStringLiteral("VIN copié : collez-le avec Ctrl+V"),
                            QStringLiteral("VIN copied: paste it with Ctrl+V")),
                       std::chrono::seconds(3));
}
