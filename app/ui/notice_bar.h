#pragma once

#include "shell_actions.h"

#include <QTimer>
#include <QWidget>

class QLabel;
class QPushButton;

// The transient message at the bottom of the window, with an optional action,
// raised above any button it would cover. A new notice replaces the one on screen.
class NoticeBar : public QWidget {
    Q_OBJECT
public:
    explicit NoticeBar(QWidget* host);

    void showNotice(const QString& text, std::chrono::milliseconds duration,
                    std::optional<NoticeAction> action);
    QString text() const;
    bool isShowing() const { return isVisible(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QLabel* m_label;
    QPushButton* m_action;
    std::function<void()> m_run;
    QTimer m_timer;
};
