#include "contact_dialog.h"

#include "core/app_state.h"
#include "core/texts.h"
#include "recording_ui.h"
#include "ui/buttons.h"
#include "ui/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ContactDialog::ContactDialog(AppState& app, QWidget* parent)
    : QDialog(parent), m_app(app), m_name(recordingui::field(QStringLiteral("contactName"))),
      m_phone(recordingui::field(QStringLiteral("contactPhone"))) {
    setObjectName(QStringLiteral("contactDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    const QString title =
        ::tr(QStringLiteral("Pour que QEM vous rappelle"), QStringLiteral("So that QEM can call you back"));
    setWindowTitle(title);
    setStyleSheet(QStringLiteral("QDialog{background:%1;}").arg(theme::panel.name()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(12);
    auto* heading = recordingui::label(QStringLiteral("contactTitle"), theme::titleFont(12), theme::text);
    heading->setText(title);
    layout->addWidget(heading);
    m_name->setPlaceholderText(::tr(QStringLiteral("Votre nom"), QStringLiteral("Your name")));
    m_phone->setPlaceholderText(::tr(QStringLiteral("Votre téléphone"), QStringLiteral("Your phone number")));
    m_name->setMinimumWidth(380);
    layout->addWidget(m_name);
    layout->addWidget(m_phone);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = buttons::flat(::tr(QStringLiteral("ANNULER"), QStringLiteral("CANCEL")));
    cancel->setObjectName(QStringLiteral("contactCancelButton"));
    auto* proceed = buttons::filled(::tr(QStringLiteral("CONTINUER"), QStringLiteral("CONTINUE")));
    proceed->setObjectName(QStringLiteral("contactContinueButton"));
    proceed->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(proceed);
    layout->addSpacing(4);
    layout->addLayout(row);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(proceed, &QPushButton::clicked, this, &ContactDialog::storeAndContinue);
}

void ContactDialog::storeAndContinue() {
    const QString name = m_name->text().trimmed();
    const QString phone = m_phone->text().trimmed();
    m_app.changeSettings([&name, &phone](Settings& settings) {
        settings.clientName = name;
        settings.clientPhone = phone;
    });
    accept();
}
