#pragma once

#include <QString>
#include <optional>

// A secret in a file of its own, readable and writable by the user alone.
namespace secret_file {
bool write(const QString& path, const QString& secret);
std::optional<QString> read(const QString& path);
} // namespace secret_file
