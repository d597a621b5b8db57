#pragma once

#include <QWidget>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class ChangeNotifier;
class QSlider;
class VehicleConnection;

// The controls of a replay under way, under the top bar: play or pause, a
// step back or forward, the speed (0.25× to 8×), the scrubber and the time.
// Hidden while no replay runs. It shows the connection's replay link and
// refreshes at the tick-paced change notifier.
class ReplayBar : public QWidget {
    Q_OBJECT
public:
    ReplayBar(VehicleConnection& connection, ChangeNotifier& changes, QWidget* parent = nullptr);

    void refresh();
    // Offers "REVUE" / "REVIEW": brings back the review the replay came from.
    void setReviewOpener(std::function<void()> opener);

private:
    VehicleConnection& m_connection;
    QLabel* m_title;
    QPushButton* m_back;
    QPushButton* m_play;
    QPushButton* m_forward;
    QComboBox* m_speed;
    QSlider* m_scrubber;
    QLabel* m_time;
    QPushButton* m_review;
    std::function<void()> m_reviewOpener;
    bool m_updating = false;
};

// "01:23" or "1:02:03" for a drive time in seconds.
QString replayTimeText(double seconds);
