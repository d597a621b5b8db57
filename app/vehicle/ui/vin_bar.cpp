#include "vin_bar.h"

#include "core/texts.h"
#include "diagnostics/vehicle_identity.h"
#include "shell/app_controller.h"
#include "ui/icons.h"
#include "ui/shell_actions.h"
#include "ui/theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>

namespace {
QString chipStyle() {
    return QStringLiteral(
               "QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:9px;padding:6px 10px;}"
               "QPushButton:hover{border-color:%4;}")
        .arg(theme::faded(Qt::white, 0.04).name(QColor::HexArgb), theme::text.name(),
             theme::faded(Qt::white, 0.08).name(QColor::HexArgb),
             theme::faded(Qt::white, 0.22).name(QColor::HexArgb));
}
} // namespace

VinBar::VinBar(AppController& controller, ShellActions& shell, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_shell(shell), m_vinButton(new QPushButton),
      m_copyButton(new QPushButton) {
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
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(m_vinButton);
    layout->addWidget(m_copyButton);
    connect(m_vinButton, &QPushButton::clicked, this, [this] { m_controller.toggleVinMask(); });
    connect(m_copyButton, &QPushButton::clicked, this, &VinBar::copyVin);
    refresh();
}

void VinBar::refresh() {
    const bool masked = m_controller.vinMasked();
    const auto& vin = m_controller.connection().vin();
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
}

void VinBar::copyVin() {
    const auto& vin = m_controller.connection().vin();
    if (!vin || vin->isEmpty())
        return;
    QGuiApplication::clipboard()->setText(*vin);
    m_shell.showNotice(::tr(QStringLiteral("VIN copié : collez-le avec Ctrl+V"),
                            QStringLiteral("VIN copied: paste it with Ctrl+V")),
                       std::chrono::seconds(3));
}
