#include "about_dialog.h"

#include "core/app_error.h"
#include "core/data_folder.h"
#include "core/journals.h"
#include "core/program_info.h"
#include "core/texts.h"
#include "ui/buttons.h"
#include "ui/desktop_open.h"
#include "ui/icons.h"
#include "ui/theme.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace {

constexpr int kPanelWidth = 600;

// A path on one line: shortened in the middle when it is too long, whole in
// its tooltip and when selected and copied.
class PathLabel : public QLabel {
public:
    explicit PathLabel(const QString& path) : m_path(path) {
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(path);
        setText(path);
    }

    const QString& path() const { return m_path; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(m_path, Qt::ElideMiddle, event->size().width()));
    }

private:
    QString m_path;
};

QLabel* label(const QString& objectName, const QFont& font, const QColor& colour) {
    auto* result = new QLabel;
    result->setObjectName(objectName);
    result->setFont(font);
    result->setStyleSheet(QStringLiteral("color:%1;").arg(colour.name()));
    return result;
}

QLabel* sectionTitle(const QString& text) {
    QFont font = theme::titleFont(7.5, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.4);
    auto* title = label(QStringLiteral("aboutSection"), font, theme::muted);
    title->setText(text);
    return title;
}

std::optional<QString> dataFolderPath() {
    try {
        return QDir::toNativeSeparators(dataFolder());
    } catch (const AppError&) {
        return std::nullopt;
    }
}

// A journal of the data folder, when it has been written.
QString existingJournal(const QString& fileName) {
    const std::optional<QString> folder = dataFolderPath();
    if (!folder)
        return {};
    const QString path = QDir(*folder).filePath(fileName);
    return QFileInfo::exists(path) ? QDir::toNativeSeparators(path) : QString();
}

} // namespace

AboutDialog::AboutDialog(QWidget* host) : Overlay(host, kPanelWidth), m_failure(new QLabel) {
    setObjectName(QStringLiteral("aboutDialog"));
    auto* layout = panelLayout();

    auto* logo = new QLabel;
    logo->setPixmap(icons::logo(Logo::qemCalibration, 30, devicePixelRatioF()));
    layout->addWidget(logo);

    QFont nameFont = theme::titleFont(15, QFont::Bold);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    auto* name = label(QStringLiteral("aboutName"), nameFont, theme::text);
    name->setText(QString::fromLatin1(kProgramName));
    auto* version = label(QStringLiteral("aboutVersion"), theme::bodyFont(12, QFont::DemiBold), theme::muted);
    version->setText(QStringLiteral("Version ") + QString::fromLatin1(kProgramVersion));
    auto* caption = label(QStringLiteral("aboutCaption"), theme::bodyFont(11.5), theme::muted);
    caption->setWordWrap(true);
    caption->setText(
        ::tr(QStringLiteral("Diagnostic OBD-II des véhicules flex-fuel (E85), par QEM Zezidevevav."),
             QStringLiteral("OBD-II diagnostics for flex-fuel (E85) vehicles, by QEM Zezidevevav.")));
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(name);
    nameRow->addStretch(1);
    nameRow->addWidget(version, 0, Qt::AlignBottom);
    layout->addLayout(nameRow);
    layout->addWidget(caption);
    layout->addSpacing(4);

    layout->addWidget(
        sectionTitle(::tr(QStringLiteral("DOSSIER DE DONNÉES"), QStringLiteral("DATA FOLDER"))));
    layout->addWidget(pathRow(QStringLiteral("dataFolder"), QString(), dataFolderPath().value_or(QString())));
    layout->addSpacing(2);
    layout->addWidget(
        sectionTitle(::tr(QStringLiteral("JOURNAUX DE L'ADAPTATEUR"), QStringLiteral("ADAPTER JOURNALS"))));
    for (const char* journal : {kConnectionJournal, kDetectionJournal}) {
        const QString file = QString::fromLatin1(journal);
        layout->addWidget(pathRow(QFileInfo(file).completeBaseName(), file, existingJournal(file)));
    }

    m_failure->setObjectName(QStringLiteral("aboutFailure"));
    m_failure->setWordWrap(true);
    m_failure->setStyleSheet(QStringLiteral("color:%1;").arg(theme::error.name()));
    m_failure->hide();
    layout->addWidget(m_failure);

    auto* close = buttons::filled(::tr(QStringLiteral("FERMER"), QStringLiteral("CLOSE")));
    close->setObjectName(QStringLiteral("aboutCloseButton"));
    connect(close, &QPushButton::clicked, this, &Overlay::dismiss);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(close);
    layout->addSpacing(4);
    layout->addLayout(bottom);
    fitPanel();
}

QWidget* AboutDialog::pathRow(const QString& objectName, const QString& caption, const QString& path) {
    auto* row = new QWidget;
    row->setObjectName(objectName);
    // A captioned row puts its button beside the caption, so the path has the whole width.
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addLayout(top);
    if (!caption.isEmpty()) {
        auto* name =
            label(objectName + QStringLiteral("Name"), theme::titleFont(8.5, QFont::DemiBold), theme::text);
        name->setText(caption);
        top->addWidget(name, 1);
    }
    QLabel* shown = path.isEmpty() ? new QLabel(QStringLiteral("—")) : new PathLabel(path);
    shown->setObjectName(objectName + QStringLiteral("Path"));
    shown->setFont(theme::bodyFont(11.5));
    shown->setStyleSheet(
        QStringLiteral("color:%1;").arg((path.isEmpty() ? theme::dimText : theme::muted).name()));
    if (caption.isEmpty())
        top->addWidget(shown, 1);
    else
        layout->addWidget(shown);
    if (!path.isEmpty()) {
        auto* open = buttons::flat(::tr(QStringLiteral("OUVRIR"), QStringLiteral("OPEN")), Icon::folder);
        open->setObjectName(objectName + QStringLiteral("Open"));
        connect(open, &QPushButton::clicked, this, [this, path] { openPath(path); });
        top->addWidget(open, 0, Qt::AlignVCenter);
    }
    return row;
}

void AboutDialog::openPath(const QString& path) {
    const std::optional<QString> failure = openWithDesktop(path);
    m_failure->setVisible(failure.has_value());
    m_failure->setText(failure.value_or(QString()));
    fitPanel();
}
