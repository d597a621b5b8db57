#pragma once

#include <QWidget>
#include <functional>

class DriveReview;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Comparing the drive under review with a second one: the choice of the
// other log, the offset (typed here, dragged with Ctrl on the plot, or
// "ALIGNER AU CURSEUR"), and per shared channel both drives' mean, minimum
// and maximum over the visible range, their values at the cursor and the
// difference. It shows the DriveReview it is given.
class ComparePanel : public QWidget {
    Q_OBJECT
public:
    // The log to compare with, or empty when cancelled.
    using LogChooser = std::function<QString(QWidget*)>;
    ComparePanel(DriveReview& review, LogChooser chooseLog, QWidget* parent = nullptr);

    QTableWidget* table() const { return m_table; }
    void chooseOther();
    void alignAtCursor();
    void refresh();

private:
    DriveReview& m_review;
    LogChooser m_chooseLog;
    QPushButton* m_compare;
    QLabel* m_other;
    QLineEdit* m_offset;
    QPushButton* m_align;
    QPushButton* m_close;
    QLabel* m_problem;
    QTableWidget* m_table;
};
