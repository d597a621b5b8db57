#pragma once

#include "review/drive.h"
#include "review/drive_math.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

// A second drive laid over the one under review, on the same time axis: its
// sample at its own time u stands at u + offset (the drive before the tune
// beside the drive after). Only the channels both drives have are compared,
// so drives of different profiles overlay what they share.
class DriveOverlay {
public:
    DriveOverlay(std::shared_ptr<const Drive> base, std::shared_ptr<const Drive> other);

    const Drive& base() const { return *m_base; }
    const Drive& other() const { return *m_other; }

    // Seconds added to the other drive's times.
    double offset() const { return m_offset; }
    // Typed, or set by a drag.
    void setOffset(double seconds);
    void dragBy(double seconds) { setOffset(m_offset + seconds); }
    // Puts the other drive's `anchor` (its own time: a point the user picked
    // on it; its start when not given) at the review's cursor.
    void alignAt(double cursor, std::optional<double> anchor = std::nullopt);

    // The other drive's time that stands at `t` on the shared axis.
    double otherTime(double t) const { return t - m_offset; }

    struct SharedChannel {
        std::size_t base; // index in the base drive's channels
        std::size_t other;
    };
    // In the base drive's order.
    const std::vector<SharedChannel>& shared() const { return m_shared; }
    // The other drive's index of the base channel `baseIndex`, when shared.
    std::optional<std::size_t> otherIndex(std::size_t baseIndex) const;

    struct CursorValues {
        std::optional<double> base;
        std::optional<double> other;
        // other − base, when both have a value
        std::optional<double> difference() const {
            return base && other ? std::optional(*other - *base) : std::nullopt;
        }
    };
    // Both drives' values at `t` of a shared channel (by its shared() position).
    CursorValues valuesAt(std::size_t sharedIndex, double t) const;

    struct Stats {
        RangeStats base;
        RangeStats other;
    };
    // Mean, minimum and maximum of a shared channel for both drives over the
    // visible range [t0, t1] of the shared axis.
    Stats statsOver(std::size_t sharedIndex, double t0, double t1) const;

private:
    std::shared_ptr<const Drive> m_base;
    std::shared_ptr<const Drive> m_other;
    double m_offset = 0;
    std::vector<SharedChannel> m_shared;
};

// An offset typed by the user, in seconds: "12.5", "-3,2", "+4 s". Nothing
// when it is not a number.
std::optional<double> parseOffset(const QString& text);
