#include "host_options.h"

#include "core/program_info.h"
#include "core/texts.h"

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
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            options.help = true;
        } else if (arg == QLatin1String("--version")) {
            options.version = true;
        } else {
            options.moduleArguments << arg;
        }
    }
    return options;
}

QString hostVersionText() {
    return QStringLiteral("qem_obd (%1) %2").arg(QLatin1String(kProgramName), QLatin1String(kProgramVersion));
}

QString hostUsageText() {
    return ::tr(
        QStringLiteral("qem_obd — diagnostic OBD-II des voitures flex-fuel (E85)\n\n"
                       "Usage : qem_obd [options]\n\n"
                       "Options :\n"
                       "  --demo                       démarre la voiture de démonstration\n"
                       "  --open-log FICHIER           ouvre la relecture d'un log de trajet (.qemlog)\n"
                       "  --key PEM                    la clé privée de l'atelier pour un log scellé\n"
                       "  --window-size LxH            fenêtre de L×H pixels au lieu de plein écran\n"
                       "  --screenshot FICHIER         enregistre une image de la fenêtre puis quitte\n"
                       "  --screenshot-delay MS        attente avant l'image (800 par défaut)\n"
                       "  --click NOM@MS               appuie sur le bouton NOM, MS après la première image\n"
                       "  --quit-after-first-frame     quitte dès la première image (mesure du démarrage)\n"
                       "  --version                    affiche la version\n"
                       "  --help, -h                   cette aide\n\n"
                       "Sans écran : xvfb-run -a qem_obd --demo --screenshot capture.png\n"
                       "Le diagnostic sans fenêtre : qem_diag --help ; la page de manuel : man qem_obd"),
        QStringLiteral("qem_obd — OBD-II diagnostics for flex-fuel (E85) cars\n\n"
                       "Usage: qem_obd [options]\n\n"
                       "Options:\n"
                       "  --demo                       starts the demonstration car\n"
                       "  --open-log FILE              opens the review of a drive log (.qemlog)\n"
                       "  --key PEM                    the shop's private key for a sealed log\n"
                       "  --window-size WxH            a window of W×H pixels instead of maximised\n"
                       "  --screenshot FILE            saves a picture of the window, then quits\n"
                       "  --screenshot-delay MS        wait before the picture (800 by default)\n"
                       "  --click NAME@MS              presses the button NAME, MS after the first frame\n"
                       "  --quit-after-first-frame     quits at the first frame (start-up timing)\n"
                       "  --version                    prints the version\n"
                       "  --help, -h                   this help\n\n"
                       "Without a screen: xvfb-run -a qem_obd --demo --screenshot shot.png\n"
                       "Diagnostics without a window: qem_diag --help; the manual page: man qem_obd"));
}

std::optional<QString> missingDisplayText(const QStringList& arguments,
                                          const std::function<QString(const char*)>& environment) {
#ifdef Q_OS_WIN
    Q_UNUSED(arguments);
    Q_UNUSED(environment);
    return std::nullopt;
#else
    if (arguments.contains(QLatin1String("-platform")))
        return std::nullopt;
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!environment(variable).isEmpty())
            return std::nullopt;
    return ::tr(
        QStringLiteral("qem_obd a besoin d'une session de bureau : aucun affichage n'est ouvert "
                       "(DISPLAY et WAYLAND_DISPLAY sont vides).\n"
                       "Sans écran, lancez-le dans un affichage virtuel :\n"
                       "  xvfb-run -a qem_obd --demo --screenshot capture.png\n"
                       "ou hors écran : QT_QPA_PLATFORM=offscreen qem_obd --demo --screenshot "
                       "capture.png\n"
                       "Le diagnostic sans fenêtre : qem_diag --help"),
        QStringLiteral("qem_obd needs a desktop session: no display is open (DISPLAY and "
                       "WAYLAND_DISPLAY are empty).\n"
                       "Without a screen, run it in a virtual display:\n"
                       "  xvfb-run -a qem_obd --demo --screenshot shot.png\n"
                       "or off screen: QT_QPA_PLATFORM=offscreen qem_obd --demo --screenshot shot.png\n"
                       "Diagnostics without a window: qem_diag --help"));
#endif
}
