#include "version_compare.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <array>

namespace {
std::array<qlonglong, 3> versionParts(const QString& text) {
    static const QRegularExpression separators(QStringLiteral("[.+-]"));
    const QStringList parts = text.split(separators);
    std::array<qlonglong, 3> numbers{0, 0, 0};
    for (qsizetype i = 0; i < 3 && i < parts.size(); ++i) {
        const QString& part = parts[i];
        // Decimal digits only: no sign, no space, whatever the locale.
        const bool digits = !part.isEmpty() && std::all_of(part.begin(), part.end(),
                                                           [](QChar c) { return c >= u'0' && c <= u'9'; });
        bool ok = false;
        const qlonglong value = digits ? part.toLongLong(&ok) : 0;
        numbers[i] = ok ? value : 0;
    }
    return numbers;
}
} // namespace

int compareVersions(const QString& a, const QString& b) {
    const auto left = versionParts(a);
    const auto right = versionParts(b);
    for (std::size_t i = 0; i < 3; ++i)
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    return 0;
}
