#include "send_report_dialog.h"

#include "core/texts.h"
#include "recording_ui.h"
#include "ui/buttons.h"
#include "ui/theme.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The field shows this many lines; a longer text scrolls.
constexpr int kVisibleLines = 5;
constexpr int kPanelWidth = 540;
} // namespace

SendReportDialog::SendReportDialog(QWidget* host)
    : Overlay(host, kPanelWidth), m_message(new QPlainTextEdit) {
    setObjectName(QStringLiteral("sendReportDialog"));
    const QString title = ::tr(QStringLiteral("Envoyer le bilan à QEM Zezidevevav"),
                               QStringLiteral("Send the report to QEM Zezidevevav"));
    setWindowTitle(title);

    QVBoxLayout* layout = panelLayout();
    layout->setSpacing(12);
    auto* heading = recordingui::label(QStringLiteral("sendReportTitle"), theme::titleFont(12), theme::text);
    heading->setText(title);
    layout->addWidget(heading);

    m_message->setObjectName(QStringLiteral("sendReportMessage"));
    m_message->setFont(theme::bodyFont(12));
    m_message->setTabChangesFocus(true);
    m_message->setPlaceholderText(::tr(
        QStringLiteral("Décrivez le problème : quand il apparaît, ce que vous ressentez, ce qui a été fait…"),
        QStringLiteral("Describe the problem: when it happens, what you feel, what has been done…")));
    m_message->setStyleSheet(
        QStringLiteral("QPlainTextEdit{background:%1;color:%2;border:1px solid %3;border-radius:8px;"
                       "padding:6px 8px;}"
                       "QPlainTextEdit:focus{border-color:%4;}")
            .arg(theme::faded(Qt::white, 0.04).name(QColor::HexArgb), theme::text.name(),
                 theme::faded(Qt::white, 0.12).name(QColor::HexArgb), theme::accent.name()));
    // Five lines of the field's own font, plus its frame and padding.
    const QFontMetrics metrics(m_message->font());
    m_message->setFixedHeight(metrics.lineSpacing() * kVisibleLines + 2 * (6 + 1) +
                              2 * int(m_message->document()->documentMargin()));
    layout->addWidget(m_message);

    auto* cancel = buttons::flat(::tr(QStringLiteral("ANNULER"), QStringLiteral("CANCEL")));
    cancel->setObjectName(QStringLiteral("sendReportCancelButton"));
    auto* send = buttons::filled(::tr(QStringLiteral("ENVOYER"), QStringLiteral("SEND")), Icon::send);
    send->setObjectName(QStringLiteral("sendReportSendButton"));
    addAnswers(cancel, send);
    fitPanel();

    setInitialFocus(m_message);
}

QString SendReportDialog::message() const {
    return m_message->toPlainText().trimmed();
}
