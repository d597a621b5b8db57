#include "driving_diagnosis_card.h"

#include "connection/vehicle_connection.h"
#include "contact_dialog.h"
#include "core/app_error.h"
#include "core/app_state.h"
#include "core/change_notifier.h"
#include "core/detached.h"
#include "core/texts.h"
#include "diagnostics/code_summary.h"
#include "recording/delivery.h"
#include "recording/log_store.h"
#include "recording/profile_store.h"
#include "recording/recorder.h"
#include "recording/recording_texts.h"
#include "recording_ui.h"
#include "send_log.h"
#include "ui/buttons.h"
#include "ui/shell_actions.h"
#include "ui/theme.h"
#include "unsaved_drives_banner.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {
constexpr auto kReportProfileId = "bilan";
} // namespace

StepMark::StepMark(int number, QWidget* parent) : QWidget(parent), m_number(number) {
    setFixedSize(sizeHint());
}

void StepMark::setDone(bool done) {
    if (done == m_done)
        return;
    m_done = done;
    update();
}

void StepMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    if (m_done) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::faded(theme::good, 0.16));
        painter.drawEllipse(ring);
        icons::paint(painter, Icon::check, ring.adjusted(5, 5, -5, -5), theme::good);
        return;
    }
    painter.setPen(QPen(theme::faded(theme::accent, 0.7), 1.5));
    painter.setBrush(theme::faded(theme::accent, 0.08));
    painter.drawEllipse(ring);
    painter.setPen(theme::accentLight);
    painter.setFont(theme::figureFont(10));
    painter.drawText(ring, Qt::AlignCenter, QString::number(m_number));
}

DrivingDiagnosisCard::DrivingDiagnosisCard(const RecordingObjects& objects, ShellActions& shell,
                                           QWidget* parent)
    : Card(parent), m_objects(objects), m_shell(shell), m_badge(new Badge(QString(), theme::alert)),
      m_recordingBlock(new QWidget),
      m_elapsed(recordingui::label(QStringLiteral("reportElapsed"), theme::figureFont(40), theme::text)),
      m_hint(recordingui::label(QStringLiteral("reportHint"), theme::bodyFont(12), theme::muted, true)),
      m_marker(buttons::filled(QString(), Icon::flag, theme::warning)), m_readyBlock(new QWidget),
      m_readyIcon(new IconView(Icon::parcel, 34, theme::accent)),
      m_readyText(recordingui::label(QStringLiteral("reportReadyText"), theme::titleFont(13), theme::text)),
      m_send(buttons::filled(QString(), Icon::send)), m_pdf(buttons::outlined(QString(), theme::accent)),
      m_view(buttons::flat(QString(), Icon::eye, theme::accentLight)),
      m_unsaved(new UnsavedDrivesBanner(objects.recorder, shell)),
      m_main(buttons::filled(QString(), Icon::play)) {
    setObjectName(QStringLiteral("drivingDiagnosisCard"));
    m_badge->setObjectName(QStringLiteral("reportRecordingBadge"));
    addTitleAccessory(m_badge);

    auto* steps = new QGridLayout;
    steps->setHorizontalSpacing(12);
    steps->setVerticalSpacing(12);
    for (int i = 0; i < 3; ++i) {
        auto* mark = new StepMark(i + 1);
        mark->setObjectName(QStringLiteral("step%1Mark").arg(i + 1));
        auto* text = recordingui::label(QStringLiteral("step%1Text").arg(i + 1), theme::bodyFont(13),
                                        theme::text, true);
        steps->addWidget(mark, i, 0, Qt::AlignTop);
        steps->addWidget(text, i, 1);
        m_marks << mark;
        m_steps << text;
    }
    steps->setColumnStretch(1, 1);
    body()->addSpacing(4);
    body()->addLayout(steps);
    body()->addStretch(1);

    m_recordingBlock->setObjectName(QStringLiteral("reportRecordingBlock"));
    auto* recording = new QVBoxLayout(m_recordingBlock);
    recording->setContentsMargins(0, 0, 0, 0);
    recording->setSpacing(10);
    m_elapsed->setAlignment(Qt::AlignCenter);
    m_hint->setAlignment(Qt::AlignCenter);
    m_marker->setObjectName(QStringLiteral("reportMarkerButton"));
    m_marker->setMinimumHeight(44);
    recording->addWidget(m_elapsed);
    recording->addWidget(m_hint);
    recording->addWidget(m_marker);
    body()->addWidget(m_recordingBlock);

    m_readyBlock->setObjectName(QStringLiteral("reportReadyBlock"));
    m_readyIcon->setObjectName(QStringLiteral("reportReadyIcon"));
    auto* ready = new QVBoxLayout(m_readyBlock);
    ready->setContentsMargins(0, 0, 0, 0);
    ready->setSpacing(10);
    auto* readyRow = new QHBoxLayout;
    readyRow->setSpacing(12);
    readyRow->addStretch(1);
    readyRow->addWidget(m_readyIcon);
    readyRow->addWidget(m_readyText);
    // The customer sees their own drive (its digest, or all of it when it is not sealed).
    m_view->setObjectName(QStringLiteral("reportViewButton"));
    readyRow->addWidget(m_view);
    readyRow->addStretch(1);
    ready->addLayout(readyRow);
    m_send->setObjectName(QStringLiteral("reportSendButton"));
    m_send->setMinimumHeight(44);
    ready->addWidget(m_send);
    m_pdf->setObjectName(QStringLiteral("reportPdfButton"));
    ready->addWidget(m_pdf);
    body()->addWidget(m_readyBlock);

    m_main->setObjectName(QStringLiteral("reportMainButton"));
    m_main->setMinimumHeight(52);
    body()->addWidget(m_unsaved);
    body()->addSpacing(6);
    body()->addWidget(m_main);

    connect(m_main, &QPushButton::clicked, this, &DrivingDiagnosisCard::mainPressed);
    connect(m_send, &QPushButton::clicked, this, &DrivingDiagnosisCard::sendPressed);
    connect(m_view, &QPushButton::clicked, this, [this] {
        if (const std::optional<LogInfo> current = currentReport(m_report, m_objects.logs.logs()))
            m_shell.openDriveReview(current->path);
    });
    connect(m_pdf, &QPushButton::clicked, this, &DrivingDiagnosisCard::pdfPressed);
    connect(m_marker, &QPushButton::clicked, this, [this] {
        m_objects.recorder.addMarker(
            ::tr(QStringLiteral("Signalé par le client"), QStringLiteral("Reported by the customer")));
    });
    connect(&objects.changes, &ChangeNotifier::changed, this, &DrivingDiagnosisCard::refresh);
    connect(&LanguageNotifier::instance(), &LanguageNotifier::languageChanged, this,
            &DrivingDiagnosisCard::refresh);
    refresh();
}

void DrivingDiagnosisCard::showEvent(QShowEvent* event) {
    Card::showEvent(event);
    refresh();
}

void DrivingDiagnosisCard::refresh() {
    // A hidden card catches up when it is shown again.
    if (!isVisible() && m_mainShowsStop)
        return;
    const Recorder& recorder = m_objects.recorder;
    const bool recording = recorder.isRecording();
    const std::optional<LogInfo> current = currentReport(m_report, m_objects.logs.logs());
    // A drive under way has not finished its second step, whatever older report waits.
    const bool ready = current.has_value() && !recording;
    const bool sent = !recording && !current && deliveredShown().has_value();

    setTitle(::tr(QStringLiteral("Zoro en roulant"), QStringLiteral("Driving diagnosis")));
    m_badge->setVisible(recording);
    m_badge->setText(::tr(QStringLiteral("ENREGISTREMENT"), QStringLiteral("RECORDING")));

    m_steps[0]->setText(::tr(QStringLiteral("Appuyez sur DÉMARRER, moteur tournant"),
                             QStringLiteral("Press START, engine running")));
    m_steps[1]->setText(
        ::tr(QStringLiteral("Roulez 10 à 15 min normalement, avec une ou deux accélérations franches"),
             QStringLiteral("Drive normally for 10 to 15 min, with one or two hard accelerations")));
    m_steps[2]->setText(::tr(QStringLiteral("Arrêtez, puis envoyez le bilan à QEM"),
                             QStringLiteral("Stop, then send the report to QEM")));
    m_marks[0]->setDone(recording || current.has_value() || sent);
    m_marks[1]->setDone(ready || sent);
    m_marks[2]->setDone(sent);

    m_recordingBlock->setVisible(recording);
    if (recording) {
        m_elapsed->setText(minutesSeconds(recorder.elapsed()));
        m_hint->setText(
            ::tr(QStringLiteral("Un problème pendant le trajet ? Appuyez sur « C'EST MAINTENANT »."),
                 QStringLiteral("A problem during the drive? Press “IT'S HAPPENING NOW”.")));
        m_marker->setText(::tr(QStringLiteral("C'EST MAINTENANT"), QStringLiteral("IT'S HAPPENING NOW")));
    }
    m_readyBlock->setVisible(ready || sent);
    m_pdf->setText(pdfReportButtonText());
    if (ready) {
        m_readyIcon->set(Icon::parcel, theme::accent);
        m_readyText->setText(::tr(QStringLiteral("Bilan prêt"), QStringLiteral("Report ready")));
        const bool sending = m_objects.delivery.isDelivering(current->path);
        m_send->setVisible(true);
        m_view->setVisible(true);
        m_view->setText(::tr(QStringLiteral("VOIR"), QStringLiteral("VIEW")));
        m_send->setEnabled(!sending);
        m_send->setText(sending ? ::tr(QStringLiteral("ENVOI…"), QStringLiteral("SENDING…"))
                                : ::tr(QStringLiteral("ENVOYER À QEM"), QStringLiteral("SEND TO QEM")));
    } else if (sent) {
        m_readyIcon->set(Icon::mailRead, theme::good);
        m_readyText->setText(
            ::tr(QStringLiteral("Bilan envoyé à QEM"), QStringLiteral("Report sent to QEM")));
        m_send->setVisible(false);
        m_view->setVisible(false);
    }

    m_unsaved->refresh();
    if (m_mainShowsStop != recording) {
        m_mainShowsStop = recording;
        buttons::setFilled(m_main, recording ? Icon::stop : Icon::play,
                           recording ? theme::alert : theme::accent);
    }
    m_main->setText(recording ? ::tr(QStringLiteral("ARRÊTER"), QStringLiteral("STOP"))
                              : ::tr(QStringLiteral("DÉMARRER"), QStringLiteral("START")));
    m_main->setEnabled(!recorder.isBusy());
}

void DrivingDiagnosisCard::mainPressed() {
    if (m_objects.recorder.isRecording()) {
        runDetached(stop());
        return;
    }
    if (!isLinkActive(m_objects.connection.status())) {
        m_shell.openConnectionDialog();
        return;
    }
    if (m_objects.app.settings().clientName.trimmed().isEmpty())
        askContactThenStart();
    else
        runDetached(start());
}

void DrivingDiagnosisCard::askContactThenStart() {
    auto* dialog = new ContactDialog(m_objects.app, this);
    connect(dialog, &Overlay::accepted, this, [this] { runDetached(start()); });
    dialog->open();
}

std::optional<LogInfo> DrivingDiagnosisCard::deliveredShown() const {
    if (!m_delivered)
        return std::nullopt;
    for (const LogInfo& log : m_objects.logs.logs())
        if (log.path == m_delivered->path)
            return log.sent ? std::optional(log) : std::nullopt;
    return std::nullopt;
}

void DrivingDiagnosisCard::sendPressed() {
    const std::optional<LogInfo> current = currentReport(m_report, m_objects.logs.logs());
    if (!current)
        return;
    const QString path = current->path;
    sendLog(m_objects.delivery, m_objects.backend, m_shell, *current, this,
            [this, path](const std::optional<DeliveryOutcome>& outcome) {
                sendFinished(path, outcome && outcome->markedSent);
            });
}

void DrivingDiagnosisCard::sendFinished(const QString& path, bool markedSent) {
    // Delivered or not, the card's own report is done with: an unsent log is
    // still the newest and shows again as ready.
    if (m_report && m_report->path == path)
        m_report.reset();
    if (markedSent) {
        LogInfo delivered;
        delivered.path = path;
        m_delivered = delivered;
    }
    refresh();
}

QCoro::Task<> DrivingDiagnosisCard::start() {
    m_report.reset();
    m_delivered.reset();
    const LogProfile* report = m_objects.profiles.profileById(QLatin1String(kReportProfileId));
    co_await m_objects.recorder.startRecording(report ? *report : builtInProfiles().first());
}

QCoro::Task<> DrivingDiagnosisCard::stop() {
    QPointer<DrivingDiagnosisCard> self(this);
    ShellActions* shell = &m_shell;
    try {
        const std::optional<LogInfo> saved = co_await m_objects.recorder.stopRecording();
        if (!self || !saved)
            co_return;
        m_report = saved;
        shell->showNotice(::tr(QStringLiteral("Bilan enregistré. Il ne reste qu'à l'envoyer à QEM."),
                               QStringLiteral("Report saved. All that is left is to send it to QEM.")),
                          4s);
        refresh();
    } catch (const AppError& e) {
        // The drive is kept unsaved; the card stays as it was but says why.
        if (self)
            shell->showNotice(recordingFailedText(e.message()));
    }
}

void DrivingDiagnosisCard::pdfPressed() {
    // The report just made, else the one delivered from this card.
    std::optional<LogInfo> log = currentReport(m_report, m_objects.logs.logs());
    if (!log)
        log = deliveredShown();
    if (log)
        m_shell.saveLogReport(log->path);
}
