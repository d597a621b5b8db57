#include "drive_view.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>

int defaultArea(const QString& id) {
    static const QStringList engine{"rpm", "speed"};
    static const QStringList mixture{"eth", "lambda", "stft1", "ltft1", "stft2", "ltft2"};
    static const QStringList temperatures{"ect", "oil", "iat"};
    if (engine.contains(id))
        return 0;
    if (mixture.contains(id))
        return 1;
    if (temperatures.contains(id) || id.contains(QLatin1String("temp"), Qt::CaseInsensitive))
        return 2;
    return 3;
}

DriveView::DriveView(const Drive& drive) {
    if (!drive.t.empty()) {
        m_driveStart = std::min(0.0, drive.t.front());
        m_driveEnd = std::max(drive.t.back(), drive.durationS);
    } else {
        m_driveEnd = drive.durationS;
    }
    m_driveEnd = std::max(m_driveEnd, m_driveStart + kMinSpan);
    m_start = m_driveStart;
    m_end = m_driveEnd;
    // The cursor starts on the first marker: the moment someone pointed at.
    if (!drive.markers.empty())
        setCursor(drive.markers.front().t);
    for (const DriveChannel& channel : drive.channels) {
        m_group.push_back(defaultArea(channel.id));
        // A channel the car never gave a value for starts hidden.
        m_shown.push_back(std::any_of(channel.values.begin(), channel.values.end(),
                                      [](double v) { return !std::isnan(v); }));
    }
}

void DriveView::setCursor(double at) {
    m_cursor = std::clamp(at, m_driveStart, m_driveEnd);
}

void DriveView::clamp() {
    const double whole = m_driveEnd - m_driveStart;
    double span = std::clamp(m_end - m_start, std::min(kMinSpan, whole), whole);
    if (!std::isfinite(span))
        span = whole;
    m_start = std::clamp(m_start, m_driveStart, m_driveEnd - span);
    m_end = m_start + span;
}

void DriveView::zoom(double factor, double around) {
    if (!(factor > 0) || !std::isfinite(factor))
        return;
    around = std::clamp(around, m_start, m_end);
    const double whole = m_driveEnd - m_driveStart;
    const double span = m_end - m_start;
    const double next = std::clamp(span * factor, std::min(kMinSpan, whole), whole);
    const double scale = next / span;
    m_start = around - (around - m_start) * scale;
    m_end = m_start + next;
    clamp();
}

void DriveView::pan(double seconds) {
    if (!std::isfinite(seconds))
        return;
    m_start += seconds;
    m_end += seconds;
    clamp();
}

void DriveView::setRange(double t0, double t1) {
    if (!std::isfinite(t0) || !std::isfinite(t1))
        return;
    if (t1 < t0)
        std::swap(t0, t1);
    const double whole = m_driveEnd - m_driveStart;
    const double minSpan = std::min(kMinSpan, whole);
    if (t1 - t0 < minSpan) {
        const double middle = (t0 + t1) / 2;
        t0 = middle - minSpan / 2;
        t1 = middle + minSpan / 2;
    }
    m_start = t0;
    m_end = t1;
    clamp();
}

void DriveView::showWholeDrive() {
    m_start = m_driveStart;
    m_end = m_driveEnd;
}

std::vector<std::vector<std::size_t>> DriveView::areas() const {
    std::map<int, std::vector<std::size_t>> byGroup;
    for (std::size_t i = 0; i < m_group.size(); ++i)
        if (m_shown[i])
            byGroup[m_group[i]].push_back(i);
    std::vector<std::vector<std::size_t>> result;
    for (auto& [group, channels] : byGroup)
        result.push_back(std::move(channels));
    return result;
}

std::vector<std::size_t> DriveView::shownChannels() const {
    std::vector<std::size_t> shown;
    for (const auto& area : areas())
        shown.insert(shown.end(), area.begin(), area.end());
    return shown;
}

bool DriveView::isShown(std::size_t channel) const {
    return channel < m_shown.size() && m_shown[channel];
}

void DriveView::setShown(std::size_t channel, bool shown) {
    if (channel < m_shown.size())
        m_shown[channel] = shown;
}

void DriveView::moveToArea(std::size_t channel, std::size_t area) {
    if (channel >= m_group.size())
        return;
    std::vector<int> groups;
    for (const auto& channels : areas())
        groups.push_back(m_group[channels.front()]);
    if (area < groups.size()) {
        m_group[channel] = groups[area];
    } else {
        const int last = m_group.empty() ? 0 : *std::max_element(m_group.begin(), m_group.end());
        m_group[channel] = last + 1;
    }
    m_shown[channel] = true;
}

std::optional<std::size_t> DriveView::areaOf(std::size_t channel) const {
    const auto all = areas();
    for (std::size_t a = 0; a < all.size(); ++a)
        if (std::find(all[a].begin(), all[a].end(), channel) != all[a].end())
            return a;
    return std::nullopt;
}
