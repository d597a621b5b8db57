#include "platform.h"
#include "texts.h"

#include <QStandardPaths>

namespace platform {

QString documentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString bluetoothSettingsPlace() {
    return tr(QStringLiteral("paramètres Bluetooth"), QStringLiteral("Bluetooth settings"));
}

} // namespace platform
