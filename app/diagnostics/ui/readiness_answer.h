#pragma once

#include <QWidget>

class CodeReadings;
class IconView;
class QLabel;

// The simple screen's one answer to "is the car ready for the roadworthiness
// test?", under the codes once they have been read: ready, or how many
// monitors are not, with what that means. Follows the readings' change signal.
class ReadinessAnswer : public QWidget {
    Q_OBJECT
public:
    explicit ReadinessAnswer(const CodeReadings& codes, QWidget* parent = nullptr);

    void refresh();

private:
    const CodeReadings& m_codes;
    IconView* m_icon;
    QLabel* m_answer;
    QLabel* m_advice;
};
