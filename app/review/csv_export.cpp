#include "csv_export.h"

#include "core/app_error.h"
#include "core/texts.h"

#include <QDir>
#include <QSaveFile>
#include <array>
#include <charconv>
#include <cmath>

namespace {

// A text cell is quoted when it holds the separator, a quote or a line end.
// One that starts like a formula gets a leading apostrophe: labels come from
// the log, and a spreadsheet would otherwise run "=…" as a formula.
void appendText(QByteArray& out, const QString& text, char separator) {
    QString cell = text;
    if (!cell.isEmpty() && QStringLiteral("=+-@\t\r").contains(cell.front()))
        cell.prepend(u'\'');
    QByteArray bytes = cell.toUtf8();
    if (bytes.contains(separator) || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r')) {
        bytes.replace("\"", "\"\"");
        bytes = '"' + bytes + '"';
    }
    out += bytes;
}

void appendNumber(QByteArray& out, double value, CsvDecimal decimal,
                  std::optional<int> fixed = std::nullopt) {
    std::array<char, 64> buffer;
    const auto result = fixed ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                              std::chars_format::fixed, *fixed)
                              : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    for (char* c = buffer.data(); c != result.ptr; ++c)
        out += decimal == CsvDecimal::comma && *c == '.' ? ',' : *c;
}

QString heading(const DriveChannel& channel) {
    return channel.unit.isEmpty() ? channel.label
                                  : channel.label + QStringLiteral(" (") + channel.unit + u')';
}

} // namespace

CsvDecimal csvDecimalForLanguage() {
    return currentLanguage() == AppLang::fr ? CsvDecimal::comma : CsvDecimal::point;
}

std::vector<std::size_t> allChannels(const Drive& drive) {
    std::vector<std::size_t> all(drive.channels.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    return all;
}

QByteArray driveCsv(const Drive& drive, const std::vector<std::size_t>& channels, CsvDecimal decimal) {
    const char separator = decimal == CsvDecimal::comma ? ';' : ',';
    QByteArray out("\xEF\xBB\xBF");
    out.reserve(qsizetype(drive.t.size() * (channels.size() + 1) * 10));
    appendText(out, tr(QStringLiteral("Temps (s)"), QStringLiteral("Time (s)")), separator);
    for (std::size_t index : channels) {
        out += separator;
        appendText(out, heading(drive.channels.at(index)), separator);
    }
    out += "\r\n";
    for (std::size_t row = 0; row < drive.t.size(); ++row) {
        appendNumber(out, drive.t[row], decimal, 3);
        for (std::size_t index : channels) {
            out += separator;
            const double value = drive.channels[index].values[row];
            if (!std::isnan(value))
                appendNumber(out, value, decimal);
        }
        out += "\r\n";
    }
    return out;
}

void writeDriveCsv(const QString& path, const Drive& drive, const std::vector<std::size_t>& channels,
                   CsvDecimal decimal) {
    const QByteArray csv = driveCsv(drive, channels, decimal);
    QSaveFile file(path);
    // Flushed first: a commit alone does not notice a full disk.
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.flush() || !file.commit())
        throw AppError(
            tr(QStringLiteral("Écriture impossible : %1 (%2)"), QStringLiteral("Cannot write %1 (%2)"))
                .arg(QDir::toNativeSeparators(path), file.errorString()));
}
