#include "drive_overlay.h"

#include <cmath>

DriveOverlay::DriveOverlay(std::shared_ptr<const Drive> base, std::shared_ptr<const Drive> other)
    : m_base(std::move(base)), m_other(std::move(other)) {
    for (std::size_t i = 0; i < m_base->channels.size(); ++i)
        if (const std::optional<std::size_t> j = m_other->channelIndex(m_base->channels[i].id))
            m_shared.push_back({i, *j});
}

void DriveOverlay::setOffset(double seconds) {
    if (std::isfinite(seconds))
        m_offset = seconds;
}

void DriveOverlay::alignAt(double cursor, std::optional<double> anchor) {
    const double start = m_other->t.empty() ? 0 : m_other->t.front();
    setOffset(cursor - anchor.value_or(start));
}

std::optional<std::size_t> DriveOverlay::otherIndex(std::size_t baseIndex) const {
    for (const SharedChannel& channel : m_shared)
        if (channel.base == baseIndex)
            return channel.other;
    return std::nullopt;
}

DriveOverlay::CursorValues DriveOverlay::valuesAt(std::size_t sharedIndex, double t) const {
    const SharedChannel& channel = m_shared.at(sharedIndex);
    return {valueAt(m_base->t, m_base->channels[channel.base].values, t),
            valueAt(m_other->t, m_other->channels[channel.other].values, otherTime(t))};
}

DriveOverlay::Stats DriveOverlay::statsOver(std::size_t sharedIndex, double t0, double t1) const {
    const SharedChannel& channel = m_shared.at(sharedIndex);
    return {rangeStats(m_base->t, m_base->channels[channel.base].values, t0, t1),
            rangeStats(m_other->t, m_other->channels[channel.other].values, otherTime(t0), otherTime(t1))};
}

std::optional<double> parseOffset(const QString& text) {
    QString number = text.trimmed();
    if (number.endsWith(u's'))
        number.chop(1);
    number = number.trimmed().replace(u',', u'.').replace(QChar(0x2212), u'-');
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}
