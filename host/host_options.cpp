#include "host_options.h"

HostOptions parseHostOptions(const QStringList& arguments) {
    HostOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (arg == QLatin1String("--screenshot")) {
            if (!hasValue) {
                options.error = QStringLiteral("--screenshot needs a file path");
                break;
            }
            options.screenshotPath = arguments[++i];
        } else if (arg == QLatin1String("--screenshot-delay")) {
            bool ok = false;
            const int ms = hasValue ? arguments[i + 1].toInt(&ok) : 0;
            if (!ok || ms < 0) {
                options.error = QStringLiteral("--screenshot-delay needs a number of milliseconds");
                break;
            }
            options.screenshotDelay = std::chrono::milliseconds(ms);
            ++i;
        } else if (arg == QLatin1String("--window-size")) {
            const QStringList parts = hasValue ? arguments[i + 1].split(u'x') : QStringList();
            bool okWidth = false;
            bool okHeight = false;
            const int width = parts.size() == 2 ? parts[0].toInt(&okWidth) : 0;
            const int height = parts.size() == 2 ? parts[1].toInt(&okHeight) : 0;
            if (!okWidth || !okHeight || width < 200 || height < 200) {
                options.error =
                    QStringLiteral("--window-size needs WIDTHxHEIGHT in pixels, at least 200x200");
                break;
            }
            options.windowSize = QSize(width, height);
            ++i;
        } else if (arg == QLatin1String("--click")) {
            const QString value = hasValue ? arguments[i + 1] : QString();
            const qsizetype at = value.lastIndexOf(u'@');
            bool ok = false;
            const int ms = at > 0 ? value.mid(at + 1).toInt(&ok) : 0;
            if (!ok || ms < 0) {
                options.error = QStringLiteral("--click needs NAME@MILLISECONDS");
                break;
            }
            options.clicks.append({value.left(at), std::chrono::milliseconds(ms)});
            ++i;
        } else if (arg == QLatin1String("--quit-after-first-frame")) {
            options.quitAfterFirstFrame = true;
        } else {
            options.moduleArguments << arg;
        }
    }
    return options;
}
