#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

// A modal panel drawn over a window: a dimmed backdrop covering the host and a
// centred panel. Clicking the backdrop or pressing Escape dismisses it; work
// that the panel started goes on elsewhere.
class Overlay : public QWidget {
    Q_OBJECT
public:
    explicit Overlay(QWidget* host, int panelWidth);

    QWidget* panel() const { return m_panel; }
    QVBoxLayout* panelLayout() const { return m_panelLayout; }
    // Hides and deletes the overlay (later, so callers on the stack stay safe).
    // Unless accept() closed it, the user said no: rejected() comes first.
    void dismiss();
    // Closes it as the user's yes: accepted(), then dismissed().
    void accept();
    // The button that Enter and Return press when the focused widget leaves
    // them unused (a line edit does, a text area does not).
    void setDefaultButton(QPushButton* button);
    // Ends the panel with its answers, right-aligned: `no` dismisses, `yes`
    // accepts.
    void addAnswers(QPushButton* no, QPushButton* yes);
    // What takes the keyboard on open(); the overlay itself by default.
    void setInitialFocus(QWidget* widget) { m_initialFocus = widget; }
    // Shows the overlay over its host and gives it the keyboard.
    void open();
    // Sizes the panel to its content at its fixed width; call after the content changed.
    void fitPanel();

signals:
    void accepted();
    void rejected();
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_panel;
    QVBoxLayout* m_panelLayout;
    QPointer<QPushButton> m_default;
    QPointer<QWidget> m_initialFocus;
    bool m_dismissed = false;
    bool m_accepted = false;
};
