#include "platform.h"
#include "texts.h"

#include <shlobj.h>
#include <windows.h>

namespace platform {

QString documentsFolder() {
    PWSTR path = nullptr;
    QString result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &path)))
        result = QString::fromWCharArray(path);
    CoTaskMemFree(path);
    return result;
}

QString bluetoothSettingsPlace() {
    return tr(QStringLiteral("paramètres Windows"), QStringLiteral("Windows settings"));
}

} // namespace platform
