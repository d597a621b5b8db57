#pragma once

#include "review/drive.h"

#include <optional>
#include <vector>

// What the review shows of a drive: the stretch of time on the shared axis,
// the cursor, and which channels stand in which plot area. Changing the view
// never touches the drive.
class DriveView {
public:
    // Narrowest stretch of time a zoom reaches, in seconds.
    static constexpr double kMinSpan = 1.0;

    DriveView() = default;
    // The whole drive, the cursor on the first marker (none without one),
    // channels in their default areas.
    explicit DriveView(const Drive& drive);

    double start() const { return m_start; }
    double end() const { return m_end; }
    double driveStart() const { return m_driveStart; }
    double driveEnd() const { return m_driveEnd; }
    bool showsWholeDrive() const { return m_start <= m_driveStart && m_end >= m_driveEnd; }

    const std::optional<double>& cursor() const { return m_cursor; }
    // Placed within the drive.
    void setCursor(double at);
    void clearCursor() { m_cursor.reset(); }

    // Narrows (factor below 1) or widens the stretch around `around`, which
    // keeps its place on the axis unless an end of the drive is reached.
    void zoom(double factor, double around);
    // Moves the stretch by `seconds` (later when positive), within the drive.
    void pan(double seconds);
    // Shows [t0, t1] (a box drawn with the mouse), widened to the narrowest span.
    void setRange(double t0, double t1);
    void showWholeDrive();

    // The plot areas from top to bottom, each the indexes of its shown channels.
    std::vector<std::vector<std::size_t>> areas() const;
    std::vector<std::size_t> shownChannels() const;
    bool isShown(std::size_t channel) const;
    void setShown(std::size_t channel, bool shown);
    // Moves a channel into the area at `area` in areas(); one past the last
    // opens a new area at the bottom. The channel is shown.
    void moveToArea(std::size_t channel, std::size_t area);
    // The area of areas() a shown channel stands in.
    std::optional<std::size_t> areaOf(std::size_t channel) const;

private:
    void clamp();

    double m_driveStart = 0;
    double m_driveEnd = 1;
    double m_start = 0;
    double m_end = 1;
    std::optional<double> m_cursor;
    std::vector<int> m_group; // per channel: its area's number, in screen order
    std::vector<bool> m_shown;
};

// The default area of a channel: 0 engine speed and speed; 1 ethanol, lambda
// and fuel trims; 2 temperatures; 3 the rest.
int defaultArea(const QString& channelId);
