#include "connection_dialog.h"

#include "connection/vehicle_connection.h"
#include "core/app_error.h"
#include "core/app_state.h"
#include "core/change_notifier.h"
#include "core/detached.h"
#include "core/platform.h"
#include "core/texts.h"
#include "demo_confirmation.h"
#include "recording/recorder.h"
#include "ui/busy_indicator.h"
#include "ui/buttons.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kPanelWidth = 560;
constexpr int kMaxListHeight = 240;
constexpr int kRowHeight = 48;

} // namespace

// One port of the manual list: transport icon, name and description.
class PortRow : public QWidget {
public:
    PortRow(const PortEntry& port, std::function<void(const QString&)> onTap)
        : m_port(port), m_onTap(std::move(onTap)),
          m_icon(port.description.contains(QStringLiteral("bluetooth"), Qt::CaseInsensitive) ? Icon::bluetooth
                                                                                             : Icon::usb) {
        setObjectName(QStringLiteral("port:") + port.name);
        setFixedHeight(kRowHeight);
        setCursor(Qt::PointingHandCursor);
    }

    const PortEntry& port() const { return m_port; }
    Icon icon() const { return m_icon; }
    void setSelected(bool selected) {
        if (selected != m_selected) {
            m_selected = selected;
            update();
        }
    }
    bool isSelected() const { return m_selected; }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && isEnabled())
            m_onTap(m_port.name);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(1, 2, -1, -2);
        if (m_selected) {
            painter.setPen(QPen(theme::faded(theme::accent, 0.7), 1.2));
            painter.setBrush(theme::faded(theme::accent, 0.12));
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(theme::faded(Qt::white, 0.03));
        }
        painter.drawRoundedRect(box, 10, 10);
        const QColor iconColour = m_selected ? theme::accent : theme::muted;
        icons::paint(painter, m_icon, QRectF(box.left() + 12, box.center().y() - 10, 20, 20),
                     isEnabled() ? iconColour : theme::dim);

        const qreal textLeft = box.left() + 44;
        painter.setFont(theme::titleFont(9.5, QFont::DemiBold));
        painter.setPen(isEnabled() ? theme::text : theme::dim);
        const QFontMetricsF nameMetrics(painter.font());
        const qreal nameWidth = qMin(nameMetrics.horizontalAdvance(m_port.name) + 2, box.width() * 0.45);
        const QRectF nameBox(textLeft, box.top(), nameWidth, box.height());
        painter.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
                         nameMetrics.elidedText(m_port.name, Qt::ElideRight, nameWidth));

        painter.setFont(theme::bodyFont(10.5));
        painter.setPen(theme::muted);
        const QRectF descriptionBox(nameBox.right() + 14, box.top(), box.right() - 12 - nameBox.right() - 14,
                                    box.height());
        const QString description = m_port.description.isEmpty() ? QStringLiteral("—") : m_port.description;
        painter.drawText(
            descriptionBox, Qt::AlignVCenter | Qt::AlignLeft,
            QFontMetricsF(painter.font()).elidedText(description, Qt::ElideRight, descriptionBox.width()));
    }

private:
    PortEntry m_port;
    std::function<void(const QString&)> m_onTap;
    Icon m_icon;
    bool m_selected = false;
};

ConnectionDialog::ConnectionDialog(VehicleConnection& connection, const Recorder& recorder, AppState& app,
                                   ChangeNotifier& changes, QWidget* host)
    : Overlay(host, kPanelWidth), m_connection(connection), m_recorder(recorder), m_app(app),
      m_title(new QLabel), m_help(new QLabel), m_current(new QLabel), m_confirmFrame(new QFrame),
      m_confirmText(new QLabel), m_confirmButton(buttons::filled(QString(), std::nullopt, theme::warning)),
      m_confirmCancel(buttons::flat(QString())), m_autoButton(buttons::filled(QString(), Icon::search)),
      m_manualToggle(buttons::flat(QString(), Icon::expandMore)), m_manualSection(new QWidget),
      m_portScroll(new QScrollArea), m_portList(new QWidget), m_portLayout(new QVBoxLayout(m_portList)),
      m_noPorts(new QLabel), m_busyRow(new QWidget), m_busyIndicator(new BusyIndicator(20)),
      m_statusLine(new QLabel), m_elapsed(new QLabel), m_cancelButton(buttons::flat(QString(), Icon::close)),
      m_errorFrame(new QFrame), m_errorBox(new QLabel),
      m_refreshButton(buttons::flat(QString(), Icon::refresh)),
      m_demoButton(buttons::outlined(QString(), theme::accent, Icon::play)),
      m_connectButton(buttons::filled(QString())), m_clock(new QTimer(this)) {
    setObjectName(QStringLiteral("connectionDialog"));
    m_title->setObjectName(QStringLiteral("connectionTitle"));
    m_help->setObjectName(QStringLiteral("connectionHelp"));
    m_autoButton->setObjectName(QStringLiteral("autoConnectButton"));
    m_manualToggle->setObjectName(QStringLiteral("manualToggle"));
    m_manualSection->setObjectName(QStringLiteral("manualSection"));
    m_noPorts->setObjectName(QStringLiteral("noPortsLabel"));
    m_busyRow->setObjectName(QStringLiteral("busyRow"));
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    m_elapsed->setObjectName(QStringLiteral("elapsedLine"));
    m_cancelButton->setObjectName(QStringLiteral("cancelAttemptButton"));
    m_errorBox->setObjectName(QStringLiteral("errorBox"));
    m_refreshButton->setObjectName(QStringLiteral("refreshButton"));
    m_demoButton->setObjectName(QStringLiteral("demoButton"));
    m_connectButton->setObjectName(QStringLiteral("connectButton"));
    m_current->setObjectName(QStringLiteral("currentLink"));
    m_confirmFrame->setObjectName(QStringLiteral("confirmFrame"));
    m_confirmText->setObjectName(QStringLiteral("confirmText"));
    m_confirmButton->setObjectName(QStringLiteral("confirmButton"));
    m_confirmCancel->setObjectName(QStringLiteral("confirmCancelButton"));

    QFont titleFont = theme::titleFont(14, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    m_title->setFont(titleFont);
    m_help->setWordWrap(true);
    m_help->setFont(theme::bodyFont(11.5));
    m_help->setStyleSheet(QStringLiteral("color:%1;").arg(theme::muted.name()));

    m_portLayout->setContentsMargins(0, 0, 0, 0);
    m_portLayout->setSpacing(2);
    m_portLayout->addStretch(1);
    m_portScroll->setWidget(m_portList);
    m_portScroll->setWidgetResizable(true);
    m_portScroll->setFrameShape(QFrame::NoFrame);
    m_portScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_portScroll->setStyleSheet(
        QStringLiteral("QScrollArea,QScrollArea>QWidget>QWidget{background:transparent;}"));
    m_noPorts->setStyleSheet(QStringLiteral("color:%1;").arg(theme::muted.name()));
    auto* manualLayout = new QVBoxLayout(m_manualSection);
    manualLayout->setContentsMargins(0, 0, 0, 0);
    manualLayout->addWidget(m_portScroll);
    manualLayout->addWidget(m_noPorts);

    auto* busyLayout = new QHBoxLayout(m_busyRow);
    busyLayout->setContentsMargins(0, 0, 0, 0);
    busyLayout->setSpacing(10);
    busyLayout->addWidget(m_busyIndicator, 0, Qt::AlignTop);
    m_statusLine->setWordWrap(true);
    m_statusLine->setTextFormat(Qt::PlainText);
    m_statusLine->setStyleSheet(QStringLiteral("color:%1;").arg(theme::text.name()));
    m_elapsed->setStyleSheet(QStringLiteral("color:%1;").arg(theme::muted.name()));
    auto* steps = new QVBoxLayout;
    steps->setSpacing(4);
    steps->addWidget(m_statusLine);
    steps->addWidget(m_elapsed);
    busyLayout->addLayout(steps, 1);
    busyLayout->addWidget(m_cancelButton, 0, Qt::AlignTop);
    // The elapsed time moves on its own while the adapter is quiet.
    m_clock->setInterval(1000);
    connect(m_clock, &QTimer::timeout, this, &ConnectionDialog::showElapsed);

    // The frame carries the box's look: a styled padding on the label itself
    // would be left out of its wrapped height and cut the last lines.
    m_errorFrame->setObjectName(QStringLiteral("errorFrame"));
    m_errorFrame->setAttribute(Qt::WA_StyledBackground);
    m_errorFrame->setStyleSheet(
        QStringLiteral("#errorFrame{background:%1;border:1px solid %2;border-radius:10px;}")
            .arg(theme::faded(theme::error, 0.12).name(QColor::HexArgb),
                 theme::faded(theme::error, 0.5).name(QColor::HexArgb)));
    auto* errorLayout = new QVBoxLayout(m_errorFrame);
    errorLayout->setContentsMargins(12, 10, 12, 10);
    errorLayout->addWidget(m_errorBox);
    m_errorBox->setWordWrap(true);
    m_errorBox->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorBox->setStyleSheet(QStringLiteral("color:%1;").arg(theme::text.name()));

    m_current->setWordWrap(true);
    m_current->setFont(theme::bodyFont(12, QFont::DemiBold));
    m_current->setStyleSheet(QStringLiteral("color:%1;").arg(theme::live.name()));

    m_confirmFrame->setAttribute(Qt::WA_StyledBackground);
    m_confirmFrame->setStyleSheet(
        QStringLiteral("#confirmFrame{background:%1;border:1px solid %2;border-radius:10px;}")
            .arg(theme::faded(theme::warning, 0.12).name(QColor::HexArgb),
                 theme::faded(theme::warning, 0.6).name(QColor::HexArgb)));
    auto* confirmLayout = new QVBoxLayout(m_confirmFrame);
    confirmLayout->setContentsMargins(12, 10, 12, 10);
    m_confirmText->setWordWrap(true);
    m_confirmText->setStyleSheet(QStringLiteral("color:%1;").arg(theme::text.name()));
    confirmLayout->addWidget(m_confirmText);
    auto* confirmRow = new QHBoxLayout;
    confirmRow->addStretch(1);
    confirmRow->addWidget(m_confirmCancel);
    confirmRow->addWidget(m_confirmButton);
    confirmLayout->addLayout(confirmRow);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    bottom->addWidget(m_refreshButton);
    bottom->addStretch(1);
    bottom->addWidget(m_demoButton);
    bottom->addWidget(m_connectButton);

    auto* layout = panelLayout();
    layout->addWidget(m_title);
    layout->addWidget(m_help);
    layout->addWidget(m_current);
    layout->addWidget(m_autoButton);
    layout->addWidget(m_manualToggle, 0, Qt::AlignLeft);
    layout->addWidget(m_manualSection);
    layout->addWidget(m_busyRow);
    layout->addWidget(m_errorFrame);
    layout->addWidget(m_confirmFrame);
    layout->addSpacing(4);
    layout->addLayout(bottom);

    connect(m_autoButton, &QPushButton::clicked, this, &ConnectionDialog::connectAutomatically);
    connect(m_manualToggle, &QPushButton::clicked, this, [this] { setManualOpen(!m_manualOpen); });
    connect(m_refreshButton, &QPushButton::clicked, this, &ConnectionDialog::listPorts);
    connect(m_demoButton, &QPushButton::clicked, this, &ConnectionDialog::startDemo);
    connect(m_connectButton, &QPushButton::clicked, this, &ConnectionDialog::connectManually);
    connect(m_confirmButton, &QPushButton::clicked, this, &ConnectionDialog::confirmPending);
    connect(m_confirmCancel, &QPushButton::clicked, this, &ConnectionDialog::cancelPending);
    connect(m_cancelButton, &QPushButton::clicked, this, &ConnectionDialog::cancelAttempt);
    connect(&changes, &ChangeNotifier::changed, this, &ConnectionDialog::refresh);

    listPorts();
}

void ConnectionDialog::start() {
    open();
    // Reopened while an attempt goes on: show that one rather than start another.
    if (m_connection.isAttemptRunning()) {
        runDetached(followAttempt());
        return;
    }
    // Checking the link mid-drive must not end it: the user chooses.
    const LinkStatus status = m_connection.status();
    if (status == LinkStatus::live || status == LinkStatus::demo)
        return;
    // The first frame goes out before the search starts.
    QTimer::singleShot(0, this, &ConnectionDialog::connectAutomatically);
}

QCoro::Task<> ConnectionDialog::followAttempt() {
    QPointer<ConnectionDialog> self(this);
    m_busy = true;
    m_error.reset();
    refresh();
    co_await m_connection.waitAttemptEnded();
    if (!self || !m_busy)
        co_return;
    const LinkStatus status = m_connection.status();
    if (status == LinkStatus::live || status == LinkStatus::demo) {
        dismiss();
        co_return;
    }
    m_busy = false;
    listPorts();
    if (status == LinkStatus::error && !std::exchange(m_cancelled, false))
        m_error = m_connection.statusMessage();
    refresh();
}

void ConnectionDialog::listPorts() {
    m_error.reset();
    try {
        m_ports = displayOrder(::listPorts());
    } catch (const std::exception& e) {
        m_error = ::tr(QStringLiteral("Lecture des ports impossible : %1"),
                       QStringLiteral("Unable to list the ports: %1"))
                      .arg(failureText(e));
        refresh();
        return;
    }
    const auto listed = [this](const QString& name) {
        return std::any_of(m_ports.begin(), m_ports.end(),
                           [&](const PortEntry& p) { return p.name == name; });
    };
    if (!(m_selected && listed(*m_selected))) {
        const QString& last = m_app.settings().lastPort;
        if (!last.isEmpty() && listed(last))
            m_selected = last;
        else if (!m_ports.isEmpty())
            m_selected = m_ports.first().name;
        else
            m_selected.reset();
    }
    rebuildPortRows();
    refresh();
}

void ConnectionDialog::selectPort(const QString& name) {
    if (m_busy)
        return;
    m_selected = name;
    refresh();
}

void ConnectionDialog::setManualOpen(bool open) {
    if (m_busy)
        return;
    m_manualOpen = open;
    refresh();
}

void ConnectionDialog::connectAutomatically() {
    request(Action::automatic);
}

void ConnectionDialog::connectManually() {
    if (m_selected)
        request(Action::manual);
}

void ConnectionDialog::startDemo() {
    request(Action::demo);
}

void ConnectionDialog::request(Action action) {
    // The demo stays at hand during a slow attempt: it supersedes it.
    if (m_busy && action != Action::demo)
        return;
    // Every new link ends the current one, and a recording with it.
    if (m_recorder.isRecording()) {
        m_confirming = action;
        refresh();
        return;
    }
    run(action);
}

void ConnectionDialog::confirmPending() {
    if (const std::optional<Action> action = std::exchange(m_confirming, std::nullopt)) {
        refresh();
        if (!m_busy || *action == Action::demo)
            run(*action);
    }
}

void ConnectionDialog::cancelAttempt() {
    if (!m_busy)
        return;
    m_cancelled = true;
    // Supersedes the attempt: it closes the port and the status goes off.
    runDetached(m_connection.disconnect());
}

void ConnectionDialog::showElapsed() {
    const auto start = m_connection.attemptStart();
    const auto elapsed =
        start
            ? std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *start)
            : std::chrono::milliseconds(0);
    m_elapsed->setText(::tr(QStringLiteral("Temps écoulé : %1"), QStringLiteral("Elapsed: %1"))
                           .arg(VehicleConnection::elapsedText(elapsed)));
}

void ConnectionDialog::cancelPending() {
    m_confirming.reset();
    refresh();
}

void ConnectionDialog::run(Action action) {
    m_confirming.reset();
    if (action == Action::automatic)
        runDetached(runAutomatic());
    else if (action == Action::manual && m_selected)
        runDetached(runManual(*m_selected));
    else if (action == Action::demo)
        runDetached(runDemo());
}

QString ConnectionDialog::currentLinkText(LinkStatus status, const std::optional<QString>& adapter,
                                          const std::optional<QString>& protocol) {
    if (status == LinkStatus::demo)
        return ::tr(QStringLiteral("Mode démo en cours : la voiture simulée est connectée."),
                    QStringLiteral("Demo running: the simulated car is connected."));
    if (status != LinkStatus::live)
        return QString();
    QStringList parts;
    for (const auto& part : {adapter, protocol})
        if (part && !part->isEmpty())
            parts << *part;
    const QString what = parts.isEmpty() ? ::tr(QStringLiteral("l'adaptateur"), QStringLiteral("the adapter"))
                                         : parts.join(QStringLiteral(" · "));
    return ::tr(QStringLiteral("Connecté en direct par %1. Choisissez une action pour changer de liaison."),
                QStringLiteral("Live through %1. Choose an action to change the link."))
        .arg(what);
}

QCoro::Task<> ConnectionDialog::runAutomatic() {
    QPointer<ConnectionDialog> self(this);
    m_busy = true;
    m_cancelled = false;
    m_error.reset();
    refresh();
    try {
        co_await m_app.connectAutomatically();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        const QString message = failureText(e);
        m_busy = false;
        listPorts();
        if (!std::exchange(m_cancelled, false))
            m_error = message;
        refresh();
        co_return;
    }
    if (self)
        dismiss();
}

QCoro::Task<> ConnectionDialog::runManual(QString port) {
    QPointer<ConnectionDialog> self(this);
    m_busy = true;
    m_cancelled = false;
    m_error.reset();
    refresh();
    try {
        co_await m_app.connectToPort(port);
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_busy = false;
        if (!std::exchange(m_cancelled, false))
            m_error = failureText(e);
        refresh();
        co_return;
    }
    if (self)
        dismiss();
}

QCoro::Task<> ConnectionDialog::runDemo() {
    // The demo replaces whatever link exists; the dialog has done its job.
    VehicleConnection& connection = m_connection;
    dismiss();
    co_await connection.startDemo();
}

void ConnectionDialog::rebuildPortRows() {
    for (PortRow* row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    for (const PortEntry& port : std::as_const(m_ports)) {
        auto* row = new PortRow(port, [this](const QString& name) { selectPort(name); });
        m_portLayout->insertWidget(m_portLayout->count() - 1, row);
        m_rows.append(row);
    }
    const int listHeight = int(m_rows.size()) * (kRowHeight + m_portLayout->spacing());
    m_portScroll->setFixedHeight(qMin(kMaxListHeight, listHeight));
}

void ConnectionDialog::refresh() {
    m_title->setText(::tr(QStringLiteral("Connexion au véhicule"), QStringLiteral("Connect to the vehicle")));
    m_help->setText(
        ::tr(QStringLiteral("Branchez l'adaptateur sur la prise OBD, contact mis, puis cliquez sur « "
                            "Connexion automatique "
                            "».\n"
                            "USB : branchez-le aussi au PC. Bluetooth : appairez-le d'abord dans les %1."),
             QStringLiteral(
                 "Plug the adapter into the OBD port, ignition on, then click “Automatic connection”.\n"
                 "USB: also plug it into the PC. Bluetooth: pair it first in the %1."))
            .arg(platform::bluetoothSettingsPlace()));
    m_autoButton->setText(
        ::tr(QStringLiteral("CONNEXION AUTOMATIQUE"), QStringLiteral("AUTOMATIC CONNECTION")));
    m_manualToggle->setText(::tr(QStringLiteral("Choisir le port COM manuellement"),
                                 QStringLiteral("Choose the COM port manually")));
    // Setting an icon relays the panel out: only when it changes.
    if (m_toggleShowsOpen != m_manualOpen) {
        m_toggleShowsOpen = m_manualOpen;
        m_manualToggle->setIcon(
            icons::icon(m_manualOpen ? Icon::expandLess : Icon::expandMore, theme::muted, 18));
    }
    m_noPorts->setText(::tr(QStringLiteral("Aucun port COM trouvé."), QStringLiteral("No COM port found.")));
    m_refreshButton->setText(::tr(QStringLiteral("Actualiser"), QStringLiteral("Refresh")));
    m_demoButton->setText(::tr(QStringLiteral("MODE DÉMO"), QStringLiteral("DEMO MODE")));
    m_connectButton->setText(::tr(QStringLiteral("CONNECTER"), QStringLiteral("CONNECT")));

    const LinkStatus status = m_connection.status();
    const QString current =
        currentLinkText(status, m_connection.adapter().name, m_connection.adapter().protocol);
    m_current->setText(current);
    m_current->setVisible(!current.isEmpty() && !m_busy);
    m_confirmFrame->setVisible(m_confirming.has_value());
    m_confirmText->setText(
        m_confirming == Action::demo
            ? demoEndsRecordingText()
            : ::tr(QStringLiteral(
                       "Un enregistrement est en cours : une nouvelle connexion l'arrête (le trajet "
                       "est sauvegardé)."),
                   QStringLiteral("A recording is running: a new connection ends it (the drive is saved).")));
    m_confirmButton->setText(stopAndGoOnText());
    m_confirmCancel->setText(::tr(QStringLiteral("Annuler"), QStringLiteral("Cancel")));

    m_autoButton->setEnabled(!m_busy);
    m_manualToggle->setEnabled(!m_busy);
    m_manualSection->setVisible(m_manualOpen);
    m_portScroll->setVisible(!m_ports.isEmpty());
    m_noPorts->setVisible(m_ports.isEmpty());
    for (PortRow* row : std::as_const(m_rows)) {
        row->setSelected(m_selected && row->port().name == *m_selected);
        row->setEnabled(!m_busy);
    }
    m_busyRow->setVisible(m_busy);
    // Every step so far: a long protocol search shows where it stands.
    // The last few steps (the journal keeps them all), each on its line.
    constexpr qsizetype kShownSteps = 4;
    const QStringList& steps = m_connection.attemptSteps();
    QStringList lines;
    for (qsizetype i = std::max<qsizetype>(0, steps.size() - kShownSteps); i < steps.size(); ++i)
        lines << (i + 1 < steps.size() ? QStringLiteral("✓ ") : QString()) + steps[i];
    const bool stepping = m_busy && !lines.isEmpty() && m_connection.status() == LinkStatus::connecting;
    m_statusLine->setText(stepping ? lines.join(u'\n') : m_connection.statusMessage());
    // A wrapped label in the panel's layout is given one line's height: room for all of them.
    m_statusLine->setMinimumHeight(m_statusLine->heightForWidth(kPanelWidth - 220));
    m_cancelButton->setText(::tr(QStringLiteral("ANNULER"), QStringLiteral("CANCEL")));
    if (m_busy != m_clock->isActive()) {
        if (m_busy)
            m_clock->start();
        else
            m_clock->stop();
    }
    showElapsed();
    m_errorFrame->setVisible(m_error.has_value());
    m_errorBox->setText(m_error.value_or(QString()));
    m_refreshButton->setVisible(m_manualOpen);
    m_refreshButton->setEnabled(!m_busy);
    m_demoButton->setEnabled(true);
    m_connectButton->setVisible(m_manualOpen);
    m_connectButton->setEnabled(!m_busy && m_selected.has_value());
    fitPanel();
}
