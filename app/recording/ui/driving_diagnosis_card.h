#pragma once

#include "recording/log_files.h"
#include "recording_objects.h"
#include "ui/card.h"

#include <QCoroTask>
#include <QList>
#include <optional>

class Badge;
class IconView;
class QLabel;
class QPushButton;
class ShellActions;
class StepMark;
class UnsavedDrivesBanner;

// The simple screen's guided recording, the "driving diagnosis": START (after
// the customer's contact details when none are stored) records the built-in
// "bilan" profile whatever profile is selected; "IT'S HAPPENING NOW" marks the
// moment of a problem; STOP saves the report, which is then offered for sending.
// Once a send from the card has marked the report sent, the card says so until
// the next START.
class DrivingDiagnosisCard : public Card {
    Q_OBJECT
public:
    DrivingDiagnosisCard(const RecordingObjects& objects, ShellActions& shell, QWidget* parent = nullptr);

    // The report made from this card, until a new one starts or it is sent.
    const std::optional<LogInfo>& report() const { return m_report; }
    // The report this card delivered, shown as sent until the next START.
    const std::optional<LogInfo>& delivered() const { return m_delivered; }
    // Shows the recording and the report; called on each change notification.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void mainPressed();
    void askContactThenStart();
    void sendPressed();
    void pdfPressed();
    void sendFinished(const QString& path, bool markedSent);
    // The delivered report while it is still listed and marked sent.
    std::optional<LogInfo> deliveredShown() const;
    QCoro::Task<> start();
    QCoro::Task<> stop();

    RecordingObjects m_objects;
    ShellActions& m_shell;
    std::optional<LogInfo> m_report;
    std::optional<LogInfo> m_delivered;
    Badge* m_badge;
    QList<StepMark*> m_marks;
    QList<QLabel*> m_steps;
    QWidget* m_recordingBlock;
    QLabel* m_elapsed;
    QLabel* m_hint;
    QPushButton* m_marker;
    QWidget* m_readyBlock;
    IconView* m_readyIcon;
    QLabel* m_readyText;
    QPushButton* m_send;
    QPushButton* m_pdf;
    QPushButton* m_view;
    UnsavedDrivesBanner* m_unsaved;
    QPushButton* m_main;
    std::optional<bool> m_mainShowsStop;
};

// A step's number in a ring, or a check mark once the step is done.
class StepMark : public QWidget {
    Q_OBJECT
public:
    explicit StepMark(int number, QWidget* parent = nullptr);

    void setDone(bool done);
    bool isDone() const { return m_done; }
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_number;
    bool m_done = false;
};
