#include "elided_label.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ElidedLabel::setFullText(const QString& text) {
    setText(text);
    updateTip();
}

QSize ElidedLabel::minimumSizeHint() const {
    // Room for a couple of letters and the ellipsis: the layout may squeeze it that far.
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("MM…")), QLabel::minimumSizeHint().height()};
}

QString ElidedLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), int(alignment()) | Qt::TextSingleLine, shownText());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateTip();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateTip();
}

void ElidedLabel::updateTip() {
    // Only a tooltip this label set itself is replaced or cleared.
    const QString wanted = shownText() == text() ? QString() : text();
    if (toolTip() == m_tipSet && wanted != m_tipSet) {
        setToolTip(wanted);
        m_tipSet = wanted;
    }
}
