#include "overlay.h"

#include "theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

Overlay::Overlay(QWidget* host, int panelWidth)
    : QWidget(host), m_panel(new QWidget(this)), m_panelLayout(new QVBoxLayout(m_panel)) {
    setFocusPolicy(Qt::StrongFocus);
    m_panel->setObjectName(QStringLiteral("overlayPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panel->setStyleSheet(
        QStringLiteral("#overlayPanel{background:%1;border:1px solid %2;border-radius:18px;}")
            .arg(theme::panel.name(), theme::faded(Qt::white, 0.10).name(QColor::HexArgb)));
    m_panel->setFixedWidth(panelWidth);
    m_panelLayout->setContentsMargins(28, 24, 28, 22);
    m_panelLayout->setSpacing(14);

    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    outer->addWidget(m_panel, 0, Qt::AlignHCenter);
    outer->addStretch(1);

    host->installEventFilter(this);
    setGeometry(host->rect());
    hide();
}

void Overlay::open() {
    setGeometry(parentWidget()->rect());
    raise();
    show();
    if (m_initialFocus)
        m_initialFocus->setFocus();
    else
        setFocus();
}

void Overlay::fitPanel() {
    // Wrapped labels need the height for the panel's width, which a plain size
    // hint does not give.
    m_panelLayout->activate();
    const int width = m_panel->width();
    const int height = m_panelLayout->hasHeightForWidth() ? m_panelLayout->totalHeightForWidth(width)
                                                          : m_panelLayout->totalSizeHint().height();
    if (m_panel->minimumHeight() != height || m_panel->maximumHeight() != height)
        m_panel->setFixedHeight(height);
}

void Overlay::dismiss() {
    if (m_dismissed)
        return;
    m_dismissed = true;
    hide();
    if (m_accepted)
        emit accepted();
    else
        emit rejected();
    emit dismissed();
    deleteLater();
}

void Overlay::accept() {
    if (m_dismissed)
        return;
    m_accepted = true;
    dismiss();
}

void Overlay::addAnswers(QPushButton* no, QPushButton* yes) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(no);
    row->addWidget(yes);
    m_panelLayout->addSpacing(4);
    m_panelLayout->addLayout(row);
    connect(no, &QPushButton::clicked, this, &Overlay::dismiss);
    connect(yes, &QPushButton::clicked, this, &Overlay::accept);
}

void Overlay::setDefaultButton(QPushButton* button) {
    m_default = button;
}

bool Overlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void Overlay::mousePressEvent(QMouseEvent* event) {
    if (!m_panel->geometry().contains(event->position().toPoint()))
        dismiss();
}

void Overlay::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        dismiss();
    else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_default &&
             m_default->isEnabled())
        m_default->click();
    else
        QWidget::keyPressEvent(event);
}

void Overlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), theme::faded(Qt::black, 0.62));
}
