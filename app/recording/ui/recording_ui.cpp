#include "recording_ui.h"

#include "ui/theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>

namespace recordingui {

QLineEdit* field(const QString& objectName, std::optional<Icon> icon) {
    auto* edit = new QLineEdit;
    edit->setObjectName(objectName);
    edit->setFont(theme::bodyFont(12));
    edit->setMinimumHeight(36);
    edit->setStyleSheet(
        QStringLiteral(
            "QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:8px;padding:4px 8px;}"
            "QLineEdit:focus{border-color:%4;}"
            "QLineEdit:disabled{color:%5;background:%6;}")
            .arg(theme::faded(Qt::white, 0.04).name(QColor::HexArgb), theme::text.name(),
                 theme::faded(Qt::white, 0.12).name(QColor::HexArgb), theme::accent.name(),
                 theme::muted.name(), theme::faded(Qt::white, 0.02).name(QColor::HexArgb)));
    if (icon)
        edit->addAction(icons::icon(*icon, theme::muted, 18), QLineEdit::LeadingPosition);
    return edit;
}

QWidget* titleSlot(QWidget* accessory) {
    auto* slot = new QWidget;
    slot->setFixedHeight(28);
    auto* layout = new QHBoxLayout(slot);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(accessory, 0, Qt::AlignVCenter);
    return slot;
}

} // namespace recordingui
