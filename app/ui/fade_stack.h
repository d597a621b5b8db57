#pragma once

#include <QPixmap>
#include <QStackedWidget>
#include <QVariantAnimation>

// A stack of screens that cross-fades when the shown screen changes: the old
// screen's last frame fades out over the new one.
class FadeStack : public QStackedWidget {
    Q_OBJECT
public:
    explicit FadeStack(QWidget* parent = nullptr, int fadeMs = 250);

    // Shows `screen` (added first if needed); fades unless it is already shown.
    void showScreen(QWidget* screen);
    bool isFading() const { return m_fade.state() == QAbstractAnimation::Running; }

private:
    QWidget* m_cover;
    QPixmap m_last;
    QVariantAnimation m_fade;
};
