#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class ShellActions;
class ShopInbox;

// The shop's inbox tab, for staff: the customers' reports with their digest
// and status, the log of the selected one opened (downloaded first, with its
// progress and a cancel), the status "répondu" set by hand, the next page, a
// refresh by hand (and every few minutes while the tab is shown).
class InboxScreen : public QWidget {
    Q_OBJECT
public:
    InboxScreen(ShopInbox& inbox, ShellActions& shell, QWidget* parent = nullptr);

    // Shows the inbox's state; called on each of the window's paced
    // notifications (a download's progress comes many times a second).
    void refresh();

signals:
    // The staff member asked for the selected report's PDF.
    void reportRequested(qint64 reportId);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // The details and actions of the selected report.
    void refreshSelection();
    qint64 selectedId() const;
    void openSelected();
    void markAnswered();

    ShopInbox& m_inbox;
    ShellActions& m_shell;
    QLabel* m_title;
    QLabel* m_state;
    QColor m_stateColour;
    QPushButton* m_refresh;
    QTreeWidget* m_list;
    QLabel* m_details;
    QPushButton* m_open;
    QPushButton* m_answered;
    QPushButton* m_pdf;
    QPushButton* m_cancel;
    QProgressBar* m_progress;
    QPushButton* m_more;
};
