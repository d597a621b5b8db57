#include "contact_dialog.h"

#include "core/app_state.h"
#include "core/texts.h"
#include "recording_ui.h"
#include "ui/buttons.h"
#include "ui/theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kPanelWidth = 460;
} // namespace

ContactDialog::ContactDialog(AppState& app, QWidget* parent)
    : Overlay(parent->window(), kPanelWidth), m_app(app),
      m_name(recordingui::field(QStringLiteral("contactName"))),
      m_phone(recordingui::field(QStringLiteral("contactPhone"))) {
    setObjectName(QStringLiteral("contactDialog"));
    const QString title =
        ::tr(QStringLiteral("Pour que QEM vous rappelle"), QStringLiteral("So that QEM can call you back"));
    setWindowTitle(title);

    QVBoxLayout* layout = panelLayout();
    layout->setSpacing(12);
    auto* heading = recordingui::label(QStringLiteral("contactTitle"), theme::titleFont(12), theme::text);
    heading->setText(title);
    layout->addWidget(heading);
    m_name->setPlaceholderText(::tr(QStringLiteral("Votre nom"), QStringLiteral("Your name")));
    m_phone->setPlaceholderText(::tr(QStringLiteral("Votre téléphone"), QStringLiteral("Your phone number")));
    layout->addWidget(m_name);
    layout->addWidget(m_phone);

    auto* cancel = buttons::flat(::tr(QStringLiteral("ANNULER"), QStringLiteral("CANCEL")));
    cancel->setObjectName(QStringLiteral("contactCancelButton"));
    auto* proceed = buttons::filled(::tr(QStringLiteral("CONTINUER"), QStringLiteral("CONTINUE")));
    proceed->setObjectName(QStringLiteral("contactContinueButton"));
    addAnswers(cancel, proceed);
    setDefaultButton(proceed);
    setInitialFocus(m_name);
    fitPanel();
    // Connected first: those who wait for accepted() find the contact stored.
    connect(this, &Overlay::accepted, this, &ContactDialog::store);
}

void ContactDialog::store() {
    const QString name = m_name->text().trimmed();
    const QString phone = m_phone->text().trimmed();
    m_app.changeSettings([&name, &phone](Settings& settings) {
        settings.clientName = name;
        settings.clientPhone = phone;
    });
}
