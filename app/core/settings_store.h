#pragma once

#include "settings.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// A file's bytes, or why they could not be had. `exists` is false only when
// there is nothing at the path (a folder, a FIFO or a device counts as an
// unreadable file, as does one longer than kMaxSettingsFileSize).
struct FileBytes {
    bool exists = false;
    std::optional<QByteArray> bytes;
    QString error;
};

using FileReader = std::function<FileBytes(const QString& path)>;

// reglages.json holds a few hundred bytes.
constexpr qint64 kMaxSettingsFileSize = 1024 * 1024;

FileBytes readFileBytes(const QString& path);

// What a read of reglages.json found.
struct SettingsFileRead {
    enum class State { missing, sound, undecodable, unreadable };
    State state = State::missing;
    // The defaults, or the keys read before a failure.
    Settings settings;
    // The bytes that were read (undecodable or sound).
    QByteArray bytes;
    // Why the file could not be read or decoded.
    QString failure;
};

SettingsFileRead readSettingsFile(const FileReader& reader = readFileBytes);

// The record as reglages.json holds it; never fails, never writes. A missing,
// unreadable or broken file gives the defaults; a bad value stops the reading
// there, keeping what was read before.
Settings loadSettings();

// The program's settings record and its file. Nothing the user stored is ever
// lost:
// - a file that exists but cannot be decoded is first kept beside, under
//   "reglages.json.illisible-{local date_time}", then replaced by what could be
//   read (so the next start finds a sound file);
// - a file that cannot be read at all (locked, permission denied) is never
//   written over; each save reads it again, so a passing lock only delays it;
// - a save writes only the keys this program changed, onto the file as it is on
//   disk at that moment, so another program's changes (qem_diag, a second
//   window) survive.
class SettingsStore {
public:
    explicit SettingsStore(FileReader reader = readFileBytes);

    // Reads the file; what went wrong, if anything, is told by loadNotice().
    void load();

    const Settings& settings() const { return m_settings; }

    // Edits the record and saves what the edit changed. The new values stay in
    // memory when the save fails and go with the next save.
    bool change(const std::function<void(Settings&)>& edit);

    // Writes the keys that differ from what was last loaded or saved onto the
    // file as it is now, and takes the result as the record. False when nothing
    // could be written (the changes stay pending).
    bool save();

    // For the user, in the current language: the file found at load could not
    // be used, and what became of it. Nothing when the load went well.
    std::optional<QString> loadNotice() const;

    // Where the undecodable file found at load was kept.
    const std::optional<QString>& keptCopy() const { return m_keptCopy; }

private:
    // Copies the bytes of an undecodable file beside it, once per content.
    bool keepAside(const SettingsFileRead& file);

    FileReader m_reader;
    Settings m_settings;
    // The record as the file held it at the last load or save: what a save
    // compares with to know which keys this program changed.
    Settings m_loaded;
    // The content of the last undecodable file kept beside, and where.
    std::optional<QByteArray> m_keptBytes;
    QString m_lastKeptCopy;
    // What the load found: a kept copy, or a file left untouched (with the
    // system's reason when it could not be read at all).
    std::optional<QString> m_keptCopy;
    bool m_leftUntouched = false;
    std::optional<QString> m_unreadableReason;
};
