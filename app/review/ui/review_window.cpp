#include "review_window.h"

#include "compare_panel.h"
#include "core/app_error.h"
#include "core/detached.h"
#include "core/texts.h"
#include "drive_plot.h"
#include "recording/recording_texts.h"
#include "review/csv_export.h"
#include "review/drive.h"
#include "review/drive_review.h"
#include "review/review_texts.h"
#include "trim_window.h"
#include "ui/buttons.h"
#include "ui/shell_actions.h"
#include "ui/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

enum Column { channelColumn, areaColumn, cursorColumn, minColumn, maxColumn, meanColumn, columnCount };

QLabel* makeLabel(const QString& name, const QFont& font, const QColor& colour, bool wrap = false) {
    auto* label = new QLabel;
    label->setObjectName(name);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(colour.name()));
    label->setWordWrap(wrap);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QString dateText(const QString& createdAt) {
    const QDateTime date = QDateTime::fromString(createdAt.left(19), Qt::ISODate);
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : createdAt;
}

QString text(const ordered_json& object, const char* key) {
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? qstr(*it) : QString();
}

QString customerText(const ordered_json& client) {
    QStringList parts;
    for (const char* key : {"name", "phone", "email"})
        if (const QString value = text(client, key).trimmed(); !value.isEmpty())
            parts << value;
    return parts.join(QStringLiteral(" · "));
}

// The codes of one snapshot as HTML lines, every text escaped: it comes from the log.
QString snapshotHtml(const QString& title, const ordered_json& snapshot) {
    QString html = QStringLiteral("<h3>%1</h3>").arg(title.toHtmlEscaped());
    if (!snapshot.is_object())
        return html +
               QStringLiteral("<p>%1</p>")
                   .arg(::tr(QStringLiteral("Non relevés."), QStringLiteral("Not read.")).toHtmlEscaped());
    const auto mil = snapshot.find("mil");
    html +=
        QStringLiteral("<p>%1</p>")
            .arg(
                (mil != snapshot.end() && mil->is_boolean() && mil->get<bool>()
                     ? ::tr(QStringLiteral("Voyant moteur allumé"), QStringLiteral("Check-engine light on"))
                     : ::tr(QStringLiteral("Voyant moteur éteint"), QStringLiteral("Check-engine light off")))
                    .toHtmlEscaped());
    bool any = false;
    const std::array<std::pair<const char*, QString>, 3> lists{
        std::pair{"stored", ::tr(QStringLiteral("mémorisé"), QStringLiteral("stored"))},
        std::pair{"pending", ::tr(QStringLiteral("en attente"), QStringLiteral("pending"))},
        std::pair{"permanent", ::tr(QStringLiteral("permanent"), QStringLiteral("permanent"))}};
    for (const auto& [key, kind] : lists) {
        const auto list = snapshot.find(key);
        if (list == snapshot.end() || !list->is_array())
            continue;
        for (const ordered_json& code : *list) {
            any = true;
            html += QStringLiteral("<p><b>%1</b> (%2) %3 — %4</p>")
                        .arg(text(code, "code").toHtmlEscaped(), kind.toHtmlEscaped(),
                             text(code, "module").toHtmlEscaped(), text(code, "description").toHtmlEscaped());
        }
    }
    if (!any)
        html += QStringLiteral("<p>%1</p>")
                    .arg(::tr(QStringLiteral("Aucun code."), QStringLiteral("No code.")).toHtmlEscaped());
    return html;
}

QString detailsHtml(const Drive& drive) {
    QString html = snapshotHtml(::tr(QStringLiteral("Codes au début"), QStringLiteral("Codes at the start")),
                                drive.dtcStart);
    html += snapshotHtml(::tr(QStringLiteral("Codes à la fin"), QStringLiteral("Codes at the end")),
                         drive.dtcEnd);
    html += QStringLiteral("<h3>%1</h3>")
                .arg(::tr(QStringLiteral("Arrêt sur image"), QStringLiteral("Freeze frame")).toHtmlEscaped());
    if (drive.freezeFrame.is_object() && drive.freezeFrame.contains("values") &&
        drive.freezeFrame.at("values").is_object()) {
        html += QStringLiteral("<p>%1 <b>%2</b></p>")
                    .arg(::tr(QStringLiteral("Enregistré par"), QStringLiteral("Stored by")).toHtmlEscaped(),
                         text(drive.freezeFrame, "dtc").toHtmlEscaped());
        for (const auto& [name, value] : drive.freezeFrame.at("values").items())
            html += QStringLiteral("<p>%1 : %2</p>")
                        .arg(QString::fromStdString(name).toHtmlEscaped(),
                             QString::fromStdString(value.dump()).toHtmlEscaped());
    } else {
        html += QStringLiteral("<p>%1</p>")
                    .arg(::tr(QStringLiteral("Aucun."), QStringLiteral("None.")).toHtmlEscaped());
    }
    html += QStringLiteral("<h3>%1</h3>")
                .arg(::tr(QStringLiteral("Ratés à la fin"), QStringLiteral("Misfires at the end"))
                         .toHtmlEscaped());
    if (drive.misfireEnd.is_object() && !drive.misfireEnd.empty()) {
        for (const auto& [cylinder, counts] : drive.misfireEnd.items()) {
            const auto count = [&counts](const char* key) {
                const auto it = counts.is_object() ? counts.find(key) : counts.end();
                return it != counts.end() && it->is_number() ? QString::fromStdString(it->dump())
                                                             : QStringLiteral("—");
            };
            html += QStringLiteral("<p>%1 : %2 (%3 %4)</p>")
                        .arg(::tr(QStringLiteral("Cylindre %1"), QStringLiteral("Cylinder %1"))
                                 .arg(QString::fromStdString(cylinder))
                                 .toHtmlEscaped(),
                             count("current"), ::tr(QStringLiteral("moyenne"), QStringLiteral("average")),
                             count("average"));
        }
    } else {
        html += QStringLiteral("<p>%1</p>")
                    .arg(::tr(QStringLiteral("Non relevés."), QStringLiteral("Not read.")).toHtmlEscaped());
    }
    html += QStringLiteral("<h3>%1</h3>")
                .arg(::tr(QStringLiteral("Marqueurs"), QStringLiteral("Markers")).toHtmlEscaped());
    if (drive.markers.empty())
        html += QStringLiteral("<p>%1</p>")
                    .arg(::tr(QStringLiteral("Aucun."), QStringLiteral("None.")).toHtmlEscaped());
    for (const DriveMarker& marker : drive.markers)
        html += QStringLiteral("<p>%1 — %2</p>").arg(cursorTimeText(marker.t), marker.text.toHtmlEscaped());
    return html;
}

} // namespace

ReviewWindow::Choosers ReviewWindow::fileDialogs() {
    Choosers choosers;
    choosers.keyFile = [](QWidget* parent) {
        return QFileDialog::getOpenFileName(
            parent, ::tr(QStringLiteral("Clé privée de l'atelier"), QStringLiteral("The shop's private key")),
            QString(),
            ::tr(QStringLiteral("Clé PEM (*.pem);;Tous les fichiers (*)"),
                 QStringLiteral("PEM key (*.pem);;All files (*)")));
    };
    choosers.saveFile = [](QWidget* parent, const QString& proposed, const QString& filter) {
        return QFileDialog::getSaveFileName(
            parent, ::tr(QStringLiteral("Exporter"), QStringLiteral("Export")), proposed, filter);
    };
    choosers.report = ReportDialogs::standard();
    return choosers;
}

ReviewWindow::ReviewWindow(DriveReview& review, Choosers choosers, QWidget* parent)
    : QDialog(parent), m_review(review), m_choosers(std::move(choosers)),
      m_title(makeLabel(QStringLiteral("reviewTitle"), theme::titleFont(15), theme::text)),
      m_facts(makeLabel(QStringLiteral("reviewFacts"), theme::bodyFont(11.5), theme::muted, true)),
      m_problem(makeLabel(QStringLiteral("reviewProblem"), theme::bodyFont(11.5, QFont::DemiBold),
                          theme::warning, true)),
      m_loading(makeLabel(QStringLiteral("reviewLoading"), theme::bodyFont(13), theme::muted)),
      m_notice(makeLabel(QStringLiteral("reviewNotice"), theme::bodyFont(11), theme::muted, true)),
      m_keyButton(buttons::outlined(QString(), theme::warning, Icon::lock)),
      m_csvButton(buttons::outlined(QString(), theme::muted, Icon::download)),
      m_pngButton(buttons::outlined(QString(), theme::muted, Icon::download)),
      m_pdfButton(buttons::outlined(QString(), theme::accent, Icon::article)),
      m_wholeButton(buttons::outlined(QString(), theme::muted, Icon::compress)),
      m_detailsButton(buttons::filled(QString(), Icon::article)),
      m_replayButton(buttons::outlined(QString(), theme::accent, Icon::play)),
      m_trimButton(buttons::outlined(QString(), theme::accent, Icon::drop)), m_plot(new DrivePlot(review)),
      m_channels(new QTableWidget(0, columnCount)) {
    setObjectName(QStringLiteral("reviewWindow"));
    setModal(false);
    setSizeGripEnabled(true);
    setStyleSheet(QStringLiteral("#reviewWindow{background:%1;}").arg(theme::background.name()));
    m_keyButton->setObjectName(QStringLiteral("reviewKeyButton"));
    m_csvButton->setObjectName(QStringLiteral("reviewCsvButton"));
    m_pngButton->setObjectName(QStringLiteral("reviewPngButton"));
    m_pdfButton->setObjectName(QStringLiteral("reviewPdfButton"));
    m_wholeButton->setObjectName(QStringLiteral("reviewWholeButton"));
    m_detailsButton->setObjectName(QStringLiteral("reviewDetailsButton"));
    m_replayButton->setObjectName(QStringLiteral("reviewReplayButton"));
    m_replayButton->setVisible(false);
    m_trimButton->setObjectName(QStringLiteral("reviewTrimButton"));
    m_channels->setObjectName(QStringLiteral("reviewChannels"));
    m_problem->setStyleSheet(m_problem->styleSheet() +
                             QStringLiteral("QLabel{background:%1;border:1px solid %2;border-radius:8px;"
                                            "padding:6px 10px;}")
                                 .arg(theme::faded(theme::warning, 0.10).name(QColor::HexArgb),
                                      theme::faded(theme::warning, 0.45).name(QColor::HexArgb)));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(8);
    layout->addWidget(m_title);
    layout->addWidget(m_facts);
    auto* tools = new QHBoxLayout;
    tools->setSpacing(8);
    for (QPushButton* button : {m_detailsButton, m_trimButton, m_replayButton, m_wholeButton, m_csvButton,
                                m_pngButton, m_pdfButton, m_keyButton})
        tools->addWidget(button);
    tools->addSpacing(12);
    tools->addWidget(m_notice, 1);
    layout->addLayout(tools);
    layout->addWidget(m_problem);
    auto* compare = new ComparePanel(m_review, [](QWidget* parent) {
        return QFileDialog::getOpenFileName(
            parent, ::tr(QStringLiteral("Trajet à comparer"), QStringLiteral("Drive to compare")), QString(),
            ::tr(QStringLiteral("Logs QEM (*.qemlog);;Tous les fichiers (*)"),
                 QStringLiteral("QEM logs (*.qemlog);;All files (*)")));
    });
    layout->addWidget(compare);
    auto* body = new QHBoxLayout;
    body->setSpacing(10);
    body->addWidget(m_plot, 1);
    body->addWidget(m_loading, 1, Qt::AlignCenter);
    body->addWidget(m_channels);
    layout->addLayout(body, 1);

    m_channels->verticalHeader()->hide();
    m_channels->setSelectionMode(QAbstractItemView::NoSelection);
    m_channels->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_channels->setFocusPolicy(Qt::NoFocus);
    m_channels->setShowGrid(false);
    m_channels->horizontalHeader()->setSectionResizeMode(channelColumn, QHeaderView::Stretch);
    for (int column = areaColumn; column < columnCount; ++column)
        m_channels->horizontalHeader()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    m_channels->setFont(theme::bodyFont(10.5));
    m_channels->setFixedWidth(470);
    m_channels->horizontalHeader()->setMinimumSectionSize(24);
    m_channels->setStyleSheet(
        QStringLiteral("QTableWidget{background:%1;border:1px solid %2;border-radius:8px;}"
                       "QHeaderView::section{background:%1;color:%3;border:none;"
                       "padding:4px;}")
            .arg(theme::panel.name(), theme::faded(Qt::white, 0.08).name(QColor::HexArgb),
                 theme::muted.name()));
    connect(m_channels, &QTableWidget::cellChanged, this, [this](int row, int column) {
        if (m_updatingTable || column != channelColumn)
            return;
        const QTableWidgetItem* item = m_channels->item(row, column);
        m_review.view().setShown(std::size_t(row), item->checkState() == Qt::Checked);
        m_review.viewChanged();
    });

    connect(m_keyButton, &QPushButton::clicked, this, &ReviewWindow::chooseKey);
    auto* csvMenu = new QMenu(m_csvButton);
    csvMenu->setObjectName(QStringLiteral("reviewCsvMenu"));
    QAction* shown = csvMenu->addAction(QString());
    shown->setObjectName(QStringLiteral("reviewCsvShown"));
    QAction* all = csvMenu->addAction(QString());
    all->setObjectName(QStringLiteral("reviewCsvAll"));
    connect(shown, &QAction::triggered, this, [this] { exportCsv(true); });
    connect(all, &QAction::triggered, this, [this] { exportCsv(false); });
    connect(m_csvButton, &QPushButton::clicked, this,
            [this, csvMenu] { csvMenu->popup(m_csvButton->mapToGlobal(QPoint(0, m_csvButton->height()))); });
    connect(m_pngButton, &QPushButton::clicked, this, &ReviewWindow::exportPng);
    connect(m_pdfButton, &QPushButton::clicked, this, &ReviewWindow::saveReport);
    connect(m_wholeButton, &QPushButton::clicked, this, [this] {
        m_review.view().showWholeDrive();
        m_review.viewChanged();
    });
    connect(m_detailsButton, &QPushButton::clicked, this, &ReviewWindow::showDetails);
    connect(m_replayButton, &QPushButton::clicked, this, &ReviewWindow::startReplay);
    connect(m_trimButton, &QPushButton::clicked, this, &ReviewWindow::showTrims);
    connect(&review, &DriveReview::changed, this, &ReviewWindow::refresh);
    // Another language: every text again, the table's headings and areas too.
    connect(&LanguageNotifier::instance(), &LanguageNotifier::languageChanged, this, [this] {
        m_shownDrive = nullptr;
        refresh();
        m_plot->update();
    });
    connect(csvMenu, &QMenu::aboutToShow, this, [shown, all] {
        shown->setText(::tr(QStringLiteral("Voies affichées"), QStringLiteral("Shown channels")));
        all->setText(::tr(QStringLiteral("Toutes les voies"), QStringLiteral("All channels")));
    });
    refresh();
}

QString ReviewWindow::notice() const {
    return m_notice->text();
}

void ReviewWindow::showNotice(const QString& text, bool failure) {
    m_notice->setText(text);
    m_notice->setStyleSheet(
        QStringLiteral("QLabel{color:%1;}").arg((failure ? theme::alert : theme::good).name()));
}

void ReviewWindow::refresh() {
    const Drive* drive = m_review.drive();
    const bool loading = m_review.state() == DriveReview::State::loading;
    setWindowTitle(::tr(QStringLiteral("Revue du trajet — %1"), QStringLiteral("Drive review — %1"))
                       .arg(QFileInfo(m_review.path()).fileName()));
    m_keyButton->setText(::tr(QStringLiteral("CLÉ DE L'ATELIER…"), QStringLiteral("SHOP KEY…")));
    m_keyButton->setVisible(m_review.loaded().sealed || m_review.state() == DriveReview::State::failed);
    m_detailsButton->setText(::tr(QStringLiteral("CODES · RATÉS"), QStringLiteral("CODES · MISFIRES")));
    m_wholeButton->setText(::tr(QStringLiteral("TOUT LE TRAJET"), QStringLiteral("WHOLE DRIVE")));
    m_replayButton->setText(::tr(QStringLiteral("REJOUER"), QStringLiteral("REPLAY")));
    m_trimButton->setText(::tr(QStringLiteral("CORRECTIONS E85"), QStringLiteral("E85 FUEL TRIMS")));
    m_trimButton->setEnabled(m_review.loaded().wholeDrive());
    m_replayButton->setToolTip(
        ::tr(QStringLiteral("Rejouer le trajet sur les tableaux de bord, depuis le curseur"),
             QStringLiteral("Replay the drive on the dashboards, from the cursor")));
    // A digest's few hundred points are no drive to replay.
    m_replayButton->setVisible(m_replayStarter && m_review.loaded().wholeDrive());
    m_csvButton->setText(QStringLiteral("CSV"));
    m_pngButton->setText(QStringLiteral("PNG"));
    m_pdfButton->setText(pdfReportButtonText());
    for (QPushButton* button : {m_detailsButton, m_wholeButton, m_csvButton, m_pngButton, m_pdfButton})
        button->setEnabled(drive != nullptr);
    m_loading->setVisible(!drive);
    m_plot->setVisible(drive != nullptr);
    m_channels->setVisible(drive != nullptr);
    m_loading->setText(loading ? ::tr(QStringLiteral("Ouverture du log…"), QStringLiteral("Opening the log…"))
                               : QString());
    m_problem->setVisible(!m_review.problem().isEmpty() && !loading);
    m_problem->setText(m_review.problem());
    if (!drive) {
        m_title->setText(::tr(QStringLiteral("Trajet enregistré"), QStringLiteral("Recorded drive")));
        m_facts->setText(QDir::toNativeSeparators(m_review.path()));
        m_shownDrive = nullptr;
        return;
    }
    const QString vehicle = drive->vehicleTitle();
    const QString vin =
        drive->vin().value_or(::tr(QStringLiteral("VIN inconnu"), QStringLiteral("VIN unknown")));
    m_title->setText(vehicle.isEmpty() ? vin : vehicle + QStringLiteral("  ·  ") + vin);
    QStringList facts{drive->profileName.isEmpty() ? QStringLiteral("—") : drive->profileName,
                      dateText(drive->createdAt), driveLengthText(drive->durationS)};
    if (const QString customer = customerText(drive->client); !customer.isEmpty())
        facts << customer;
    if (drive->digestOnly)
        facts << ::tr(QStringLiteral("bilan (600 points au plus)"),
                      QStringLiteral("digest (600 points at most)"));
    m_facts->setText(facts.join(QStringLiteral("  ·  ")));
    if (m_shownDrive != drive)
        rebuildChannels();
    refreshStats();
}

void ReviewWindow::rebuildChannels() {
    const Drive& drive = *m_review.drive();
    m_shownDrive = &drive;
    m_updatingTable = true;
    m_channels->setHorizontalHeaderLabels({::tr(QStringLiteral("Voie"), QStringLiteral("Channel")),
                                           ::tr(QStringLiteral("Zone"), QStringLiteral("Area")),
                                           ::tr(QStringLiteral("curseur"), QStringLiteral("cursor")),
                                           QStringLiteral("min"), QStringLiteral("max"),
                                           ::tr(QStringLiteral("moy."), QStringLiteral("mean"))});
    m_channels->setRowCount(int(drive.channels.size()));
    for (std::size_t i = 0; i < drive.channels.size(); ++i) {
        const DriveChannel& channel = drive.channels[i];
        auto* item = new QTableWidgetItem(channel.unit.isEmpty()
                                              ? channel.label
                                              : channel.label + QStringLiteral(" (") + channel.unit + u')');
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(m_review.view().isShown(i) ? Qt::Checked : Qt::Unchecked);
        item->setForeground(DrivePlot::channelColour(i));
        item->setToolTip(
            ::tr(QStringLiteral("%1 · échelle %2 à %3 %4"), QStringLiteral("%1 · scale %2 to %3 %4"))
                .arg(channel.id, cursorValueText(channel.min, channel.decimals, QString()),
                     cursorValueText(channel.max, channel.decimals, QString()), channel.unit));
        m_channels->setItem(int(i), channelColumn, item);
        auto* area = new QComboBox;
        area->setObjectName(QStringLiteral("reviewArea_%1").arg(channel.id));
        area->setFont(theme::bodyFont(10));
        area->setFixedWidth(64);
        m_channels->setCellWidget(int(i), areaColumn, area);
        connect(area, &QComboBox::activated, this, [this, i](int index) {
            m_review.view().moveToArea(i, std::size_t(index));
            m_review.viewChanged();
        });
        for (int column = cursorColumn; column < columnCount; ++column) {
            auto* value = new QTableWidgetItem;
            value->setFlags(Qt::ItemIsEnabled);
            value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_channels->setItem(int(i), column, value);
        }
    }
    m_updatingTable = false;
}

// The statistics of the visible stretch and the areas' choices follow the view.
void ReviewWindow::refreshStats() {
    const Drive& drive = *m_review.drive();
    const DriveView& view = m_review.view();
    const std::size_t areas = view.areas().size();
    m_updatingTable = true;
    for (std::size_t i = 0; i < drive.channels.size(); ++i) {
        const DriveChannel& channel = drive.channels[i];
        const bool shown = view.isShown(i);
        m_channels->item(int(i), channelColumn)->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
        auto* area = static_cast<QComboBox*>(m_channels->cellWidget(int(i), areaColumn));
        const QSignalBlocker block(area);
        // Rebuilt only when the areas changed, not on every move of the cursor.
        if (area->count() != int(areas) + 1) {
            area->clear();
            for (std::size_t a = 0; a < areas; ++a)
                area->addItem(QString::number(a + 1));
            area->addItem(::tr(QStringLiteral("nouvelle"), QStringLiteral("new")));
        }
        area->setCurrentIndex(shown ? int(view.areaOf(i).value_or(0)) : -1);
        const RangeStats stats = rangeStats(drive.t, channel.values, view.start(), view.end());
        const auto figure = [&](double value) {
            return stats.count ? cursorValueText(value, channel.decimals, QString()) : QStringLiteral("—");
        };
        const std::optional<double>& cursor = view.cursor();
        m_channels->item(int(i), cursorColumn)
            ->setText(cursor ? cursorValueText(valueAt(drive.t, channel.values, *cursor), channel.decimals,
                                               QString())
                             : QStringLiteral("—"));
        m_channels->item(int(i), minColumn)->setText(figure(stats.min));
        m_channels->item(int(i), maxColumn)->setText(figure(stats.max));
        m_channels->item(int(i), meanColumn)->setText(figure(stats.mean));
    }
    m_updatingTable = false;
}

QString ReviewWindow::proposedName(const QString& suffix) const {
    const QFileInfo log(m_review.path());
    return log.absoluteDir().filePath(log.completeBaseName() + suffix);
}

void ReviewWindow::chooseKey() {
    const QString path = m_choosers.keyFile(this);
    if (!path.isEmpty())
        runDetached(m_review.useKey(path));
}

void ReviewWindow::exportCsv(bool shownOnly) {
    const Drive* drive = m_review.drive();
    if (!drive)
        return;
    const QString path =
        m_choosers.saveFile(this, proposedName(QStringLiteral(".csv")),
                            ::tr(QStringLiteral("CSV (*.csv)"), QStringLiteral("CSV (*.csv)")));
    if (path.isEmpty())
        return;
    const std::vector<std::size_t> channels =
        shownOnly ? m_review.view().shownChannels() : allChannels(*drive);
    try {
        writeDriveCsv(path, *drive, channels, csvDecimalForLanguage());
        showNotice(::tr(QStringLiteral("CSV écrit : %1"), QStringLiteral("CSV written: %1"))
                       .arg(QDir::toNativeSeparators(path)),
                   false);
    } catch (const AppError& e) {
        showNotice(e.message(), true);
    }
}

namespace {

// The report's messages go to the window's own notice line.
class NoticeLine : public ShellActions {
public:
    explicit NoticeLine(std::function<void(const QString&)> show) : m_show(std::move(show)) {}
    void showNotice(const QString& text, std::chrono::milliseconds, std::optional<NoticeAction>) override {
        m_show(text);
    }
    void openConnectionDialog() override {}

private:
    std::function<void(const QString&)> m_show;
};

} // namespace

void ReviewWindow::saveReport() {
    const Drive* drive = m_review.drive();
    if (!drive)
        return;
    PdfReportInput input = reportInputFromLog(logObjectOf(*drive));
    input.vehicleTitle = drive->vehicleTitle();
    NoticeLine notices([this](const QString& text) { showNotice(text, true); });
    const QString saved = ::saveReport(this, notices, input, m_choosers.report);
    if (!saved.isEmpty())
        showNotice(::tr(QStringLiteral("Rapport écrit : %1"), QStringLiteral("Report written: %1"))
                       .arg(QDir::toNativeSeparators(saved)),
                   false);
}

void ReviewWindow::exportPng() {
    if (!m_review.drive())
        return;
    const QString path =
        m_choosers.saveFile(this, proposedName(QStringLiteral(".png")),
                            ::tr(QStringLiteral("Image PNG (*.png)"), QStringLiteral("PNG image (*.png)")));
    if (path.isEmpty())
        return;
    QImage image(m_plot->size() * 2, QImage::Format_RGB32);
    image.setDevicePixelRatio(2);
    QPainter painter(&image);
    m_plot->paintPlot(painter, m_plot->size(), 2);
    painter.end();
    if (image.save(path, "PNG"))
        showNotice(::tr(QStringLiteral("Image écrite : %1"), QStringLiteral("Image written: %1"))
                       .arg(QDir::toNativeSeparators(path)),
                   false);
    else
        showNotice(::tr(QStringLiteral("Écriture impossible : %1"), QStringLiteral("Cannot write %1"))
                       .arg(QDir::toNativeSeparators(path)),
                   true);
}

void ReviewWindow::showDetails() {
    const Drive* drive = m_review.drive();
    if (!drive)
        return;
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("reviewDetails"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(::tr(QStringLiteral("Codes, arrêt sur image, ratés et marqueurs"),
                                QStringLiteral("Codes, freeze frame, misfires and markers")));
    auto* layout = new QVBoxLayout(dialog);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("reviewDetailsText"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    label->setText(detailsHtml(*drive));
    label->setContentsMargins(10, 6, 10, 6);
    scroll->setWidget(label);
    layout->addWidget(scroll);
    auto* close = buttons::filled(::tr(QStringLiteral("FERMER"), QStringLiteral("CLOSE")));
    close->setObjectName(QStringLiteral("reviewDetailsClose"));
    connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    dialog->resize(520, 560);
    dialog->show();
}

void ReviewWindow::setReplayStarter(ReplayStarter starter) {
    m_replayStarter = std::move(starter);
    refresh();
}

TrimWindow* ReviewWindow::showTrims() {
    if (!m_trims) {
        m_trims = new TrimWindow(m_review, this);
        m_trims->setAttribute(Qt::WA_DeleteOnClose);
        // Over the review, a little inside it.
        m_trims->setGeometry(geometry().adjusted(40, 40, -40, -40));
    }
    m_trims->show();
    m_trims->raise();
    return m_trims;
}

void ReviewWindow::startReplay() {
    if (m_replayStarter && m_review.loaded().wholeDrive())
        m_replayStarter(m_review.sharedDrive(), m_review.view().cursor());
}

ReviewWindow* openReviewWindow(QWidget* parent, const QString& path, const QString& keyPath,
                               std::function<void(const QString&)> rememberKey) {
    auto* review = new DriveReview(keyPath);
    auto* window = new ReviewWindow(*review, ReviewWindow::fileDialogs(), parent);
    review->setParent(window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (rememberKey)
        QObject::connect(review, &DriveReview::keyPathChosen, window, std::move(rememberKey));
    if (parent)
        window->setGeometry(parent->window()->geometry());
    else
        window->resize(1280, 720);
    window->show();
    runDetached(review->open(path));
    return window;
}
