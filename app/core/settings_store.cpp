#include "settings_store.h"

#include "app_error.h"
#include "data_folder.h"
#include "logging.h"
#include "regular_file.h"
#include "texts.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

FileBytes readFileBytes(const QString& path) {
    RegularFileRead read = readRegularFile(path, kMaxSettingsFileSize);
    if (read.outcome == RegularFileRead::Outcome::missing)
        return {};
    FileBytes result;
    result.exists = true;
    if (!read.ok()) {
        result.error = read.why();
        return result;
    }
    result.bytes = std::move(read.bytes);
    return result;
}

SettingsFileRead readSettingsFile(const FileReader& reader) {
    SettingsFileRead read;
    QString path;
    try {
        path = dataFile(QLatin1String(kSettingsFileName));
    } catch (const AppError& e) {
        // No data folder: there is no file to read, and none can be written.
        read.failure = e.message();
        return read;
    }
    const FileBytes file = reader(path);
    if (!file.exists)
        return read;
    if (!file.bytes) {
        read.state = SettingsFileRead::State::unreadable;
        read.failure = file.error;
        return read;
    }
    read.bytes = *file.bytes;
    DecodedSettings decoded = decodeSettings(read.bytes);
    read.settings = std::move(decoded.settings);
    read.state = decoded.failure ? SettingsFileRead::State::undecodable : SettingsFileRead::State::sound;
    read.failure = decoded.failure.value_or(QString());
    return read;
}

Settings loadSettings() {
    return readSettingsFile().settings;
}

namespace {

bool writeSettingsFile(const QByteArray& content) {
    try {
        // Flushed before the commit: Qt 6.4's QSaveFile commits a file whose
        // buffered bytes a full disk refused, and leaves it empty.
        QSaveFile file(dataFile(QLatin1String(kSettingsFileName)));
        if (file.open(QIODevice::WriteOnly) && file.write(content) >= 0 && file.flush() && file.commit())
            return true;
        qCWarning(lcCore) << "settings not saved:" << file.errorString();
    } catch (const AppError& e) {
        qCWarning(lcCore) << "settings not saved:" << e.message();
    }
    return false;
}

// A new file beside reglages.json, never one that exists already.
std::optional<QString> writeKeptCopy(const QByteArray& bytes) {
    try {
        const QString base = dataFile(QLatin1String(kSettingsFileName)) + QStringLiteral(".illisible-") +
                             QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
        for (int n = 1; n < 100; ++n) {
            const QString path = n == 1 ? base : base + QStringLiteral("-%1").arg(n);
            QFile copy(path);
            if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
                if (copy.exists())
                    continue;
                qCWarning(lcCore) << "settings file not kept:" << copy.errorString();
                return std::nullopt;
            }
            if (copy.write(bytes) == bytes.size() && copy.flush())
                return path;
            qCWarning(lcCore) << "settings file not kept:" << copy.errorString();
            copy.remove();
            return std::nullopt;
        }
    } catch (const AppError& e) {
        qCWarning(lcCore) << "settings file not kept:" << e.message();
    }
    return std::nullopt;
}

// A copy beside reglages.json that holds these very bytes.
std::optional<QString> existingKeptCopy(const QByteArray& bytes) {
    try {
        const QFileInfo settings(dataFile(QLatin1String(kSettingsFileName)));
        const QFileInfoList copies = settings.dir().entryInfoList(
            {settings.fileName() + QStringLiteral(".illisible-*")}, QDir::Files, QDir::Name);
        for (const QFileInfo& copy : copies) {
            if (copy.size() != bytes.size())
                continue;
            const RegularFileRead read = readRegularFile(copy.filePath(), kMaxSettingsFileSize);
            if (read.ok() && read.bytes == bytes)
                return copy.filePath();
        }
    } catch (const AppError&) {
    }
    return std::nullopt;
}

} // namespace

SettingsStore::SettingsStore(FileReader reader) : m_reader(std::move(reader)) {}

void SettingsStore::load() {
    const SettingsFileRead file = readSettingsFile(m_reader);
    m_settings = m_loaded = file.settings;
    m_keptCopy.reset();
    m_leftUntouched = false;
    m_unreadableReason.reset();
    switch (file.state) {
    case SettingsFileRead::State::undecodable:
        qCWarning(lcCore) << "settings file cannot be decoded:" << file.failure;
        if (keepAside(file)) {
            m_keptCopy = m_lastKeptCopy;
            // What could be read replaces the broken file, so that the next
            // start does not keep it again.
            save();
        } else {
            m_leftUntouched = true;
        }
        break;
    case SettingsFileRead::State::unreadable:
        qCWarning(lcCore) << "settings file cannot be read:" << file.failure;
        m_leftUntouched = true;
        m_unreadableReason = file.failure;
        break;
    case SettingsFileRead::State::missing:
    case SettingsFileRead::State::sound:
        break;
    }
}

bool SettingsStore::change(const std::function<void(Settings&)>& edit) {
    edit(m_settings);
    return save();
}

bool SettingsStore::save() {
    const SettingsFileRead file = readSettingsFile(m_reader);
    Settings base = file.settings;
    switch (file.state) {
    case SettingsFileRead::State::missing:
        // Nothing on disk to keep: the whole record is this program's.
        base = m_settings;
        break;
    case SettingsFileRead::State::sound:
        break;
    case SettingsFileRead::State::undecodable:
        if (!keepAside(file)) {
            qCWarning(lcCore) << "settings not saved: the file cannot be decoded nor kept aside";
            return false;
        }
        break;
    case SettingsFileRead::State::unreadable:
        qCWarning(lcCore) << "settings not saved: the file cannot be read:" << file.failure;
        return false;
    }
    const Settings merged = mergeSettingsChanges(base, m_loaded, m_settings);
    // What this version does not know of a sound file stays in it.
    const QByteArray content =
        serialiseSettings(merged, file.state == SettingsFileRead::State::sound ? file.bytes : QByteArray());
    const bool unchanged = file.state == SettingsFileRead::State::sound && file.bytes == content;
    if (!unchanged && !writeSettingsFile(content))
        return false;
    m_settings = m_loaded = merged;
    return true;
}

bool SettingsStore::keepAside(const SettingsFileRead& file) {
    if (m_keptBytes && *m_keptBytes == file.bytes)
        return true;
    // Kept already by an earlier start (the file could not be replaced: read-only): once is enough.
    std::optional<QString> copy = existingKeptCopy(file.bytes);
    if (!copy)
        copy = writeKeptCopy(file.bytes);
    if (!copy)
        return false;
    qCWarning(lcCore) << "settings file kept as" << *copy;
    m_keptBytes = file.bytes;
    m_lastKeptCopy = *copy;
    return true;
}

std::optional<QString> SettingsStore::loadNotice() const {
    if (m_keptCopy)
        return tr(QStringLiteral("Le fichier de réglages était illisible : il a été conservé sous le nom %1, "
                                 "et les réglages lisibles ont été repris."),
                  QStringLiteral("The settings file could not be read: it was kept as %1, and the settings "
                                 "that could be read were loaded."))
            .arg(QFileInfo(*m_keptCopy).fileName());
    if (m_leftUntouched)
        return tr(QStringLiteral("Le fichier de réglages %1 n'a pas pu être lu (%2) : il n'est pas modifié. "
                                 "Les réglages par défaut s'appliquent, et vos changements y seront "
                                 "enregistrés dès qu'il sera lisible."),
                  QStringLiteral("The settings file %1 could not be read (%2): it is left unchanged. The "
                                 "defaults apply, and your changes will be saved to it once it can be read."))
            .arg(QLatin1String(kSettingsFileName),
                 m_unreadableReason.value_or(
                     tr(QStringLiteral("contenu non valide"), QStringLiteral("invalid content"))));
    return std::nullopt;
}
