#include "notice_bar.h"

#include "buttons.h"
#include "theme.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace {
constexpr int kBottomMargin = 24;
constexpr int kMaxWidth = 640;
// Room kept between a notice and a button under it.
constexpr int kButtonGap = 10;
} // namespace

NoticeBar::NoticeBar(QWidget* host)
    : QWidget(host), m_label(new QLabel), m_action(buttons::flat(QString(), std::nullopt, theme::accent)) {
    setObjectName(QStringLiteral("noticeBar"));
    m_label->setObjectName(QStringLiteral("noticeText"));
    m_action->setObjectName(QStringLiteral("noticeAction"));
    m_label->setWordWrap(true);
    m_label->setFont(theme::bodyFont(12, QFont::DemiBold));
    m_label->setStyleSheet(QStringLiteral("color:%1;").arg(theme::text.name()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 10, 10, 10);
    layout->setSpacing(12);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_action);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
    connect(m_action, &QPushButton::clicked, this, [this] {
        hide();
        if (const auto run = std::exchange(m_run, {}))
            run();
    });
    host->installEventFilter(this);
    hide();
}

void NoticeBar::showNotice(const QString& text, std::chrono::milliseconds duration,
                           std::optional<NoticeAction> action) {
    m_label->setText(text);
    m_action->setVisible(action.has_value());
    m_run = action ? action->run : std::function<void()>();
    if (action)
        m_action->setText(action->label);
    place();
    raise();
    show();
    m_timer.start(duration);
}

QString NoticeBar::text() const {
    return m_label->text();
}

void NoticeBar::place() {
    const QWidget* host = parentWidget();
    const int width = qMin(kMaxWidth, host->width() - 48);
    setFixedWidth(qMax(200, width));
    adjustSize();
    QRect placed((host->width() - this->width()) / 2, host->height() - height() - kBottomMargin,
                 this->width(), height());
    // At the bottom of the window, but never over a button: the notice often
    // speaks of the button just pressed, or offers the next one.
    const QList<QAbstractButton*> buttons = host->findChildren<QAbstractButton*>();
    for (bool moved = true; moved && placed.top() > 0;) {
        moved = false;
        for (const QAbstractButton* button : buttons) {
            if (button == m_action || !button->isVisibleTo(host) || isAncestorOf(button))
                continue;
            const QRect area(button->mapTo(host, QPoint(0, 0)), button->size());
            if (area.intersects(placed)) {
                placed.moveBottom(area.top() - kButtonGap);
                moved = true;
            }
        }
    }
    move(placed.topLeft());
}

bool NoticeBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

void NoticeBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(theme::faded(Qt::white, 0.10), 1));
    painter.setBrush(QColor(0x1B, 0x1F, 0x27));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
