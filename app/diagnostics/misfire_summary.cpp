#include "misfire_summary.h"

#include <algorithm>

namespace {
constexpr int kDefaultCylinders = 8;
constexpr int kMinimumScale = 10;
constexpr int kSevereAbove = 4;
constexpr double kSmallestBar = 0.05;
} // namespace

int misfireCylinderCount(const QList<MisfireCount>& counts) {
    if (counts.isEmpty())
        return kDefaultCylinders;
    int highest = 1;
    for (const MisfireCount& count : counts)
        highest = std::max(highest, count.cylinder);
    return highest;
}

int misfireScale(const QList<MisfireCount>& counts) {
    int scale = kMinimumScale;
    for (const MisfireCount& count : counts)
        scale = std::max(scale, count.current);
    return scale;
}

QList<int> bankCylinders(int bank, int cylinders) {
    QList<int> result;
    for (int cylinder = bank; cylinder <= cylinders; cylinder += 2)
        result << cylinder;
    return result;
}

int misfireTotal(const QList<MisfireCount>& counts) {
    int total = 0;
    for (const MisfireCount& count : counts)
        total += count.current;
    return total;
}

std::optional<int> worstCylinder(const QList<MisfireCount>& counts) {
    std::optional<MisfireCount> worst;
    for (const MisfireCount& count : counts) {
        if (count.current <= 0)
            continue;
        if (!worst || count.current > worst->current ||
            (count.current == worst->current && count.cylinder < worst->cylinder))
            worst = count;
    }
    if (!worst)
        return std::nullopt;
    return worst->cylinder;
}

MisfireLevel misfireLevel(int cylinder, int count, std::optional<int> worst) {
    if (count <= 0)
        return MisfireLevel::none;
    return worst == cylinder && count > kSevereAbove ? MisfireLevel::severe : MisfireLevel::some;
}

double misfireBarFraction(int count, int scale) {
    if (count <= 0)
        return 0;
    return std::clamp(double(count) / double(std::max(scale, 1)), kSmallestBar, 1.0);
}

std::optional<MisfireCount> misfireOf(const QList<MisfireCount>& counts, int cylinder) {
    for (const MisfireCount& count : counts)
        if (count.cylinder == cylinder)
            return count;
    return std::nullopt;
}
