#include "tuned_badge.h"

#include "ui/theme.h"
#include "vehicle/tuned_texts.h"
#include "vehicle/ui/vehicle_texts.h"

#include <QHBoxLayout>
#include <QLabel>

TunedBadge::TunedBadge(QWidget* parent) : QWidget(parent), m_logo(new QLabel), m_text(new QLabel) {
    setObjectName(QStringLiteral("tunedBadge"));
    setAttribute(Qt::WA_StyledBackground);
    m_logo->setObjectName(QStringLiteral("tunedBadgeLogo"));
    m_logo->setPixmap(vehicle_ui::qemLogo(10, devicePixelRatioF()));
    m_text->setObjectName(QStringLiteral("tunedBadgeText"));
    QFont font = theme::titleFont(6.5, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    m_text->setFont(font);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 1, 7, 1);
    layout->setSpacing(5);
    layout->addWidget(m_logo);
    layout->addWidget(m_text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    hide();
}

void TunedBadge::refresh(const std::optional<TunedVehicleStatus>& status, bool staff) {
    const std::optional<TunedBadgeText> badge = tunedBadgeText(status, staff);
    setVisible(badge.has_value());
    if (!badge)
        return;
    m_text->setText(badge->text);
    setToolTip(badge->toolTip);
    // Style sheets relay out their widget: set only when the look changes.
    if (m_mismatch != badge->mismatch) {
        m_mismatch = badge->mismatch;
        const QColor colour = badge->mismatch ? theme::warning : theme::accent;
        setStyleSheet(QStringLiteral("#tunedBadge{background:%1;border:1px solid %2;border-radius:5px;}"
                                     "#tunedBadgeText{color:%3;background:transparent;}")
                          .arg(theme::faded(colour, 0.12).name(QColor::HexArgb),
                               theme::faded(colour, 0.45).name(QColor::HexArgb), colour.name()));
    }
}
