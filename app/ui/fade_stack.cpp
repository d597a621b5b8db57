/*
 * Switches screens at once and hides the change under a picture of the old one, which an animation
 * fades from opaque to clear. The cover widget holds references to the stack's frame and
 * animation, so each animation step only has to ask it for a repaint.
 */
#include "fade_stack.h"

#include <QPainter>

namespace {
// Paints the outgoing screen's last frame at the animation's opacity.
class FadeCover : public QWidget {
public:
    FadeCover(QWidget* parent, const QPixmap& frame, const QVariantAnimation& fade)
        : QWidget(parent), m_frame(frame), m_fade(fade) {
        // Clicks go through to the new screen while the old one is still fading.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(m_fade.currentValue().toReal());
        painter.drawPixmap(0, 0, m_frame);
    }

private:
    const QPixmap& m_frame;
    const QVariantAnimation& m_fade;
};
} // namespace

FadeStack::FadeStack(QWidget* parent, int fadeMs) : QStackedWidget(parent), m_cover(nullptr) {
    // A plain child, not a page of the stack, so showScreen() has to size and raise it.
    m_cover = new FadeCover(this, m_last, m_fade);
    m_cover->hide();
    m_fade.setDuration(fadeMs);
    m_fade.setStartValue(1.0);
    m_fade.setEndValue(0.0);
    connect(&m_fade, &QVariantAnimation::valueChanged, m_cover, qOverload<>(&QWidget::update));
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        m_cover->hide();
        m_last = QPixmap();
    });
}

void FadeStack::showScreen(QWidget* screen) {
    if (indexOf(screen) < 0)
        addWidget(screen);
    // Read after addWidget(), because the first page added to an empty stack becomes current by
    // itself; it is then shown without a fade.
    QWidget* old = currentWidget();
    if (old == screen)
        return;
    if (old && isVisible() && m_fade.duration() > 0) {
        m_last = old->grab();
        setCurrentWidget(screen);
        m_cover->setGeometry(rect());
        m_cover->raise();
        m_cover->show();
        // start() does nothing on a running animation, so a change in mid-fade must stop it first
        // to begin again at full opacity.
        m_fade.stop();
        m_fade.start();
    } else {
        setCurrentWidget(screen);
    }
}
