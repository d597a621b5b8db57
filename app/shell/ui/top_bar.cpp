#include "top_bar.h"

#include "cloud/account_session.h"
#include "cloud/backend_client.h"
#include "cloud/shop_inbox.h"
#include "cloud/ui/account_menu.h"
#include "connection/vehicle_connection.h"
#include "connection/vehicle_link.h"
#include "core/texts.h"
#include "diagnostics/live_state.h"
#include "recording/profile_store.h"
#include "recording/recorder.h"
#include "recording/ui/rec_button.h"
#include "shell/app_controller.h"
#include "shell/ui/help_menu.h"
#include "shell/ui/screen_objects.h"
#include "ui/icons.h"
#include "ui/shell_actions.h"
#include "ui/theme.h"
#include "vehicle/ui/vin_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

QString statusChipText(LinkStatus status, const std::optional<QString>& adapterName) {
    switch (status) {
    case LinkStatus::off:
        return ::tr(QStringLiteral("CONNECTER UN VÉHICULE"), QStringLiteral("CONNECT A VEHICLE"));
    case LinkStatus::connecting:
        return ::tr(QStringLiteral("CONNEXION…"), QStringLiteral("CONNECTING…"));
    case LinkStatus::live:
        return ::tr(QStringLiteral("EN DIRECT · "), QStringLiteral("LIVE · ")) +
               (adapterName && !adapterName->isEmpty() ? *adapterName : QStringLiteral("OBD"));
    case LinkStatus::demo:
        return ::tr(QStringLiteral("MODE DÉMO"), QStringLiteral("DEMO MODE"));
    case LinkStatus::error:
        return ::tr(QStringLiteral("ERREUR — RECONNECTER"), QStringLiteral("ERROR — RECONNECT"));
    case LinkStatus::replay: // the adapter's name is then the drive's date
        return ::tr(QStringLiteral("RELECTURE"), QStringLiteral("REPLAY")) +
               (adapterName && !adapterName->isEmpty() ? QStringLiteral(" · ") + *adapterName : QString());
    }
    return {};
}

QString statusChipShortText(LinkStatus status) {
    if (status == LinkStatus::live)
        return ::tr(QStringLiteral("EN DIRECT"), QStringLiteral("LIVE"));
    return statusChipText(status, std::nullopt);
}

QColor statusChipColour(LinkStatus status) {
    switch (status) {
    case LinkStatus::off:
        return theme::idle;
    case LinkStatus::connecting:
        return theme::connecting;
    case LinkStatus::live:
        return theme::live;
    case LinkStatus::demo:
    case LinkStatus::replay:
        return theme::accent;
    case LinkStatus::error:
        return theme::error;
    }
    return theme::idle;
}

QString statusChipTooltip(const QString& message, const std::optional<QString>& protocol,
                          const std::optional<QString>& adapterLabel,
                          const std::optional<PollStats>& polling) {
    QStringList lines;
    if (!message.isEmpty())
        lines << message;
    if (protocol && !protocol->isEmpty())
        lines << *protocol;
    if (adapterLabel && !adapterLabel->isEmpty())
        lines << ::tr(QStringLiteral("N° adaptateur : "), QStringLiteral("Adapter no.: ")) + *adapterLabel;
    if (polling)
        lines << pollStatsText(*polling);
    return lines.join(u'\n');
}

QString batteryText(std::optional<double> volts) {
    return volts ? formatDecimal(*volts, 1) + QStringLiteral(" V") : QStringLiteral("— V");
}

// Two joined segments; the current mode is filled in accent. A press anywhere
// switches to the other mode.
class ModeSwitch : public QWidget {
public:
    explicit ModeSwitch(AppController& controller) : m_controller(controller) {
        m_padding = 28;
        setObjectName(QStringLiteral("modeSwitch"));
        setCursor(Qt::PointingHandCursor);
        QFont font = theme::titleFont(8, QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
        setFont(font);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void refresh() {
        const QStringList labels{QStringLiteral("SIMPLE"),
                                 ::tr(QStringLiteral("AVANCÉ"), QStringLiteral("ADVANCED"))};
        const bool simple = m_controller.simpleMode();
        if (labels != m_labels || simple != m_simple) {
            m_labels = labels;
            m_simple = simple;
            updateGeometry();
            update();
        }
        setToolTip(simple ? ::tr(QStringLiteral("Graphes, compteurs, profils de log…"),
                                 QStringLiteral("Charts, gauges, log profiles…"))
                          : ::tr(QStringLiteral("Retour à l'écran simple"),
                                 QStringLiteral("Back to the simple screen")));
    }

    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        int width = 0;
        for (const QString& label : m_labels)
            width += metrics.horizontalAdvance(label) + m_padding;
        return {width + 4, metrics.height() + 16};
    }

    // Less room around the labels, in a narrow bar.
    void setTight(bool tight) {
        const int padding = tight ? 16 : 28;
        if (padding != m_padding) {
            m_padding = padding;
            updateGeometry();
            update();
        }
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            m_controller.setSimpleMode(!m_controller.simpleMode());
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(theme::faded(Qt::white, 0.10), 1));
        painter.setBrush(theme::faded(Qt::white, 0.03));
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        const QFontMetrics metrics(font());
        qreal x = box.left() + 2;
        for (int i = 0; i < m_labels.size(); ++i) {
            const qreal width = metrics.horizontalAdvance(m_labels[i]) + m_padding;
            const QRectF segment(x, box.top() + 2, width, box.height() - 4);
            const bool current = (i == 0) == m_simple;
            if (current) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(theme::accent);
                painter.drawRoundedRect(segment, segment.height() / 2, segment.height() / 2);
            }
            painter.setPen(current ? theme::background : theme::muted);
            painter.drawText(segment, Qt::AlignCenter, m_labels[i]);
            x += width;
        }
    }

private:
    AppController& m_controller;
    QStringList m_labels;
    bool m_simple = true;
    int m_padding;
};

namespace {
constexpr int kBarHeight = 64;
constexpr int kMinimumWidth = 720;

QString tabStyle(bool selected, int padding) {
    return QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-bottom:2px solid %3;"
                          "padding:8px %5px;}QPushButton:hover{color:%4;}")
        .arg(selected ? theme::faded(theme::accent, 0.10).name(QColor::HexArgb)
                      : QStringLiteral("transparent"),
             selected ? theme::accent.name() : theme::muted.name(),
             selected ? theme::accent.name() : QStringLiteral("transparent"), theme::text.name())
        .arg(padding);
}

// The tabs' side padding, in full, when tight and when shortest.
int tabPadding(bool tight, bool shortTabs) {
    return shortTabs ? 4 : tight ? 8 : 14;
}

// The car's title may take this much of the bar, in full and when tight.
constexpr int kTitleBudget = 240;
constexpr int kTightTitleBudget = 150;
constexpr int kShortTitleBudget = 100;
} // namespace

TopBar::TopBar(AppController& controller, ShellActions& shell, QWidget* parent)
    : QWidget(parent), m_controller(controller), m_shell(shell), m_modeSwitch(new ModeSwitch(controller)),
      m_rightGroup(new QWidget), m_vinBar(new VinBar(vehicleObjects(controller), shell)),
      m_batteryIcon(new QLabel), m_batteryText(new QLabel), m_statusChip(new QPushButton),
      m_account(new AccountMenu(controller.session(), controller)),
      m_help(new HelpMenuButton(controller, shell)),
      m_rec(new RecButton(controller.recorder(), controller.profiles(), controller.connection(), shell)) {
    setObjectName(QStringLiteral("topBar"));
    setFixedHeight(kBarHeight);
    // The bar never sets the window's minimum width: it goes compact instead.
    setMinimumWidth(kMinimumWidth);

    auto* logoBlock = new QWidget;
    auto* logoLayout = new QVBoxLayout(logoBlock);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    logoLayout->setSpacing(3);
    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("logo"));
    logo->setPixmap(icons::logo(Logo::qemCalibration, 26, devicePixelRatioF()));
    auto* caption = new QLabel(QStringLiteral("DIAG · Z85 OVEV"));
    caption->setObjectName(QStringLiteral("logoCaption"));
    QFont captionFont = theme::titleFont(6.5, QFont::DemiBold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 2.2);
    caption->setFont(captionFont);
    caption->setStyleSheet(QStringLiteral("color:%1;").arg(theme::muted.name()));
    logoLayout->addWidget(logo);
    logoLayout->addWidget(caption);
    m_caption = caption;

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 8, 20, 8);
    layout->setSpacing(8);
    layout->addWidget(logoBlock);
    m_logoGap = new QSpacerItem(18, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    layout->addSpacerItem(m_logoGap);
    for (int index = 0; index < 4; ++index) {
        auto* tab = new QPushButton;
        tab->setObjectName(QStringLiteral("tab%1").arg(index));
        tab->setCursor(Qt::PointingHandCursor);
        QFont font = theme::titleFont(8.5, QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        tab->setFont(font);
        connect(tab, &QPushButton::clicked, this, [this, index] { emit tabPressed(index); });
        layout->addWidget(tab);
        m_tabs.append(tab);
    }
    m_switchGap = new QSpacerItem(10, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    layout->addSpacerItem(m_switchGap);
    layout->addWidget(m_modeSwitch);
    layout->addStretch(1);

    m_rightGroup->setObjectName(QStringLiteral("rightGroup"));
    auto* right = new QHBoxLayout(m_rightGroup);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(10);
    right->addWidget(m_vinBar);

    auto* battery = new QWidget;
    battery->setObjectName(QStringLiteral("batteryChip"));
    auto* batteryLayout = new QHBoxLayout(battery);
    batteryLayout->setContentsMargins(8, 0, 4, 0);
    batteryLayout->setSpacing(6);
    m_batteryIcon->setPixmap(icons::pixmap(Icon::battery, theme::muted, 18, devicePixelRatioF()));
    m_batteryText->setObjectName(QStringLiteral("batteryText"));
    m_batteryText->setFont(theme::figureFont(9, QFont::DemiBold));
    m_batteryText->setStyleSheet(QStringLiteral("color:%1;").arg(theme::text.name()));
    batteryLayout->addWidget(m_batteryIcon);
    batteryLayout->addWidget(m_batteryText);
    right->addWidget(battery);

    m_statusChip->setObjectName(QStringLiteral("statusChip"));
    m_statusChip->setCursor(Qt::PointingHandCursor);
    QFont chipFont = theme::titleFont(8.5, QFont::Bold);
    chipFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
    m_statusChip->setFont(chipFont);
    m_statusChip->setIconSize({16, 16});
    connect(m_statusChip, &QPushButton::clicked, this, [this] { m_shell.openConnectionDialog(); });
    right->addWidget(m_statusChip);
    // Only with a backend: without one there are no accounts.
    m_account->setVisible(false);
    right->addWidget(m_account);
    right->addWidget(m_rec);
    right->addWidget(m_help);
    layout->addWidget(m_rightGroup);
}

QString TopBar::inboxTabText() const {
    const QString name = ::tr(QStringLiteral("RÉCEPTION"), QStringLiteral("INBOX"));
    const int fresh = m_controller.inbox().newCount();
    return fresh > 0 ? QStringLiteral("%1 (%2)").arg(name).arg(fresh) : name;
}

void TopBar::refresh(int selectedTab) {
    const bool advanced = !m_controller.simpleMode();
    const QStringList tabTexts{::tr(QStringLiteral("TABLEAU DE BORD"), QStringLiteral("DASHBOARD")),
                               QStringLiteral("DIAGNOSTIC"), QStringLiteral("LOGS")};
    for (int index = 0; index < m_tabs.size(); ++index) {
        QPushButton* tab = m_tabs[index];
        // The inbox is for the shop's staff alone.
        tab->setVisible(advanced && (index < 3 || m_controller.inbox().isStaff()));
        if (index < tabTexts.size())
            tab->setText(tabTexts[index]);
        const QString style =
            tabStyle(index == selectedTab, tabPadding(m_level >= kTight, m_level >= kShortTabs));
        if (tab->styleSheet() != style)
            tab->setStyleSheet(style);
    }
    m_inboxText = inboxTabText();
    showInboxTab();
    m_modeSwitch->refresh();
    m_vinBar->refresh();
    m_account->setVisible(m_controller.backend().isConfigured());
    m_account->refresh();
    m_help->refresh();
    m_rec->setVisible(advanced);
    m_rec->refresh();

    const auto volts = m_controller.live().value(Sig::volt);
    m_batteryText->setText(batteryText(volts));

    m_selectedTab = selectedTab;
    const LinkStatus status = m_controller.connection().status();
    m_chipText = statusChipText(status, m_controller.connection().adapter().name);
    m_chipShortText = statusChipShortText(status);
    if (m_chipStatus != status) {
        m_chipStatus = status;
        const QColor colour = statusChipColour(status);
        m_statusChip->setIcon(icons::icon(Icon::link, colour, 16));
        m_statusChip->setStyleSheet(
            QStringLiteral(
                "QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:9px;padding:6px 12px;}"
                "QPushButton:hover{background:%4;}")
                .arg(theme::faded(colour, 0.10).name(QColor::HexArgb), colour.name(),
                     theme::faded(colour, 0.45).name(QColor::HexArgb),
                     theme::faded(colour, 0.18).name(QColor::HexArgb)));
    }
    showChip();
    // Texts change what the bar needs (a VIN arrives, the language changes).
    applyCompact();
}

void TopBar::showChip() {
    const VehicleLink* link = m_controller.connection().link();
    const bool live = m_controller.connection().status() == LinkStatus::live;
    const QString details = statusChipTooltip(
        m_controller.connection().statusMessage(), m_controller.connection().adapter().protocol,
        m_controller.connection().adapter().label(), link && live ? link->pollStats() : std::nullopt);
    const bool iconOnly = m_level >= kIconOnly;
    const bool shortened = m_level >= kShortChip;
    m_statusChip->setText(iconOnly ? QString() : shortened ? m_chipShortText : m_chipText);
    const bool cut = shortened && m_chipShortText != m_chipText;
    m_statusChip->setToolTip(iconOnly || cut ? m_chipText + (details.isEmpty() ? QString() : u'\n' + details)
                                             : details);
}

void TopBar::showInboxTab() {
    QPushButton* tab = m_tabs.value(3);
    if (!tab)
        return;
    // Shortest, the tab keeps its count beside an icon; the words go to the tooltip.
    const bool shortened = m_level >= kShortTabs;
    const int fresh = m_controller.inbox().newCount();
    tab->setText(shortened ? (fresh > 0 ? QString::number(fresh) : QString()) : m_inboxText);
    tab->setIcon(shortened ? icons::icon(Icon::mail, theme::muted, 16) : QIcon());
    tab->setToolTip(shortened ? m_inboxText : QString());
}

void TopBar::applyLevel(int level) {
    m_level = level;
    const bool tight = level >= kTight;
    for (int index = 0; index < m_tabs.size(); ++index) {
        const QString style = tabStyle(index == m_selectedTab, tabPadding(tight, level >= kShortTabs));
        if (m_tabs[index]->styleSheet() != style)
            m_tabs[index]->setStyleSheet(style);
    }
    showInboxTab();
    for (QPushButton* tab : std::as_const(m_tabs)) {
        QFont font = tab->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, level >= kShortTabs ? 0 : tight ? 0.4 : 1.2);
        if (font != tab->font())
            tab->setFont(font);
    }
    m_modeSwitch->setTight(tight);
    m_caption->setVisible(!tight);
    m_batteryIcon->setVisible(!tight);
    m_vinBar->setTitleBudget(level >= kShortTitle ? kShortTitleBudget
                             : tight              ? kTightTitleBudget
                                                  : kTitleBudget);
    const int gap = tight ? 6 : 8;
    auto* bar = static_cast<QHBoxLayout*>(layout());
    bar->setSpacing(gap);
    bar->setContentsMargins(tight ? 12 : 20, 8, tight ? 12 : 20, 8);
    m_logoGap->changeSize(tight ? 6 : 18, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_switchGap->changeSize(tight ? 2 : 10, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_rightGroup->layout()->setSpacing(tight ? 6 : 10);
    showChip();
}

void TopBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyCompact();
}

void TopBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyCompact();
}

void TopBar::applyCompact() {
    // A hidden bar has no real width yet: it takes the full look until shown.
    if (!isVisible()) {
        applyLevel(0);
        return;
    }
    // Laying the bar out again at every tick would cost a relayout each time:
    // only a new width or new words are worth it.
    const QString before = layoutKey();
    if (before == m_layoutKey)
        return;
    // The least compact look that fits; the chip's words go last.
    for (int level = 0; level <= kIconOnly; ++level) {
        applyLevel(level);
        // Measured now, not at the next layout pass: the nested layouts and
        // the size kept for each widget are forgotten first.
        for (QLayout* nested : findChildren<QLayout*>())
            nested->invalidate();
        for (QWidget* child : findChildren<QWidget*>())
            child->updateGeometry();
        layout()->invalidate();
        if (level == kIconOnly || layout()->sizeHint().width() <= width())
            break;
    }
    m_layoutKey = layoutKey();
}

QString TopBar::layoutKey() const {
    QString key = QString::number(width()) + u'|' + m_chipText + u'|' + m_inboxText;
    for (const QWidget* child : findChildren<QWidget*>()) {
        if (!child->isVisibleTo(this))
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(child))
            key += u'|' + label->text();
        else if (const auto* button = qobject_cast<const QPushButton*>(child))
            key += u'|' + button->text();
        else
            key += u'|' + child->objectName();
    }
    return key;
}

void TopBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme::background);
    painter.fillRect(QRect(0, height() - 1, width(), 1), theme::faded(Qt::white, 0.06));
}
