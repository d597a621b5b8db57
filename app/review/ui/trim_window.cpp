#include "trim_window.h"

#include "core/app_error.h"
#include "core/texts.h"
#include "review/csv_export.h"
#include "review/drive_review.h"
#include "ui/buttons.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const QColor kRich{0x4C, 0x9A, 0xFF};

QString breaksText(const std::vector<double>& breaks) {
    QStringList words;
    for (double value : breaks)
        words << QString::number(value);
    return words.join(QStringLiteral(", "));
}

// Round steps for an axis: 1, 2 or 5 times a power of ten.
double niceStep(double span) {
    const double raw = span / 5;
    const double power = std::pow(10, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= raw)
            return m * power;
    return 10 * power;
}

} // namespace

ScatterPlot::ScatterPlot(QWidget* parent) : QWidget(parent) {
    setMinimumSize(280, 200);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScatterPlot::setData(QString xTitle, QString yTitle, std::vector<Series> series) {
    m_xTitle = std::move(xTitle);
    m_yTitle = std::move(yTitle);
    m_series = std::move(series);
    update();
}

void ScatterPlot::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), theme::panel);
    p.setFont(theme::bodyFont(8));
    const QRectF area = QRectF(rect()).adjusted(44, 22, -12, -30);
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1;
    bool any = false;
    for (const Series& series : m_series)
        for (const QPointF& point : series.points) {
            if (!any) {
                x0 = x1 = point.x();
                y0 = y1 = point.y();
                any = true;
            }
            x0 = std::min(x0, point.x());
            x1 = std::max(x1, point.x());
            y0 = std::min(y0, point.y());
            y1 = std::max(y1, point.y());
        }
    if (x1 - x0 < 1e-9) {
        x0 -= 1;
        x1 += 1;
    }
    if (y1 - y0 < 1e-9) {
        y0 -= 1;
        y1 += 1;
    }
    const auto at = [&](QPointF v) {
        return QPointF(area.left() + (v.x() - x0) / (x1 - x0) * area.width(),
                       area.bottom() - (v.y() - y0) / (y1 - y0) * area.height());
    };
    p.setPen(theme::faded(theme::text, 0.10));
    p.setPen(theme::muted);
    for (const auto& [lo, hi, vertical] : {std::tuple{x0, x1, true}, std::tuple{y0, y1, false}}) {
        const double step = niceStep(hi - lo);
        for (double v = std::ceil(lo / step) * step; v <= hi + step * 1e-6; v += step) {
            const QPointF where = vertical ? at({v, y0}) : at({x0, v});
            p.setPen(theme::faded(theme::text, 0.08));
            if (vertical)
                p.drawLine(QPointF(where.x(), area.top()), QPointF(where.x(), area.bottom()));
            else
                p.drawLine(QPointF(area.left(), where.y()), QPointF(area.right(), where.y()));
            p.setPen(theme::muted);
            const QString label = formatDecimal(std::abs(v) < step * 1e-6 ? 0 : v,
                                                std::max(0, int(-std::floor(std::log10(step)))));
            if (vertical)
                p.drawText(QRectF(where.x() - 30, area.bottom() + 2, 60, 14), Qt::AlignCenter, label);
            else
                p.drawText(QRectF(0, where.y() - 7, area.left() - 4, 14), Qt::AlignRight | Qt::AlignVCenter,
                           label);
        }
    }
    p.setPen(theme::secondaryText);
    p.drawText(QRectF(area.left(), height() - 14, area.width(), 14), Qt::AlignCenter, m_xTitle);
    p.drawText(QRectF(area.left(), 2, area.width(), 16), Qt::AlignLeft | Qt::AlignVCenter, m_yTitle);
    p.setRenderHint(QPainter::Antialiasing);
    qreal legendX = area.right();
    for (auto it = m_series.rbegin(); it != m_series.rend(); ++it) {
        const qreal w = p.fontMetrics().horizontalAdvance(it->name) + 16;
        legendX -= w;
        p.setPen(Qt::NoPen);
        p.setBrush(it->colour);
        p.drawEllipse(QPointF(legendX + 4, 10), 3.5, 3.5);
        p.setPen(theme::secondaryText);
        p.drawText(QRectF(legendX + 10, 2, w, 16), Qt::AlignLeft | Qt::AlignVCenter, it->name);
    }
    p.setPen(Qt::NoPen);
    for (const Series& series : m_series) {
        p.setBrush(theme::faded(series.colour, 0.55));
        for (const QPointF& point : series.points)
            p.drawEllipse(at(point), 2.2, 2.2);
    }
    if (!any) {
        p.setPen(theme::muted);
        p.drawText(area, Qt::AlignCenter, ::tr(QStringLiteral("Aucune donnée"), QStringLiteral("No data")));
    }
}

TrimWindow::TrimWindow(DriveReview& review, QWidget* parent)
    : QDialog(parent), m_review(review), m_x(new QComboBox), m_y(new QComboBox), m_xBreaks(new QLineEdit),
      m_yBreaks(new QLineEdit), m_bank(new QComboBox), m_minHits(new QSpinBox), m_rateOn(new QCheckBox),
      m_rate(new QDoubleSpinBox), m_cutOn(new QCheckBox), m_cutMargin(new QDoubleSpinBox),
      m_threshold(new QDoubleSpinBox), m_visibleOnly(new QCheckBox), m_problem(new QLabel),
      m_cells(new QTableWidget), m_trimScatter(new ScatterPlot), m_lambdaScatter(new ScatterPlot) {
    setObjectName(QStringLiteral("trimWindow"));
    m_x->setObjectName(QStringLiteral("trimX"));
    m_y->setObjectName(QStringLiteral("trimY"));
    m_xBreaks->setObjectName(QStringLiteral("trimXBreaks"));
    m_yBreaks->setObjectName(QStringLiteral("trimYBreaks"));
    m_bank->setObjectName(QStringLiteral("trimBank"));
    m_minHits->setObjectName(QStringLiteral("trimMinHits"));
    m_rateOn->setObjectName(QStringLiteral("trimRateOn"));
    m_rate->setObjectName(QStringLiteral("trimRate"));
    m_cutOn->setObjectName(QStringLiteral("trimCutOn"));
    m_cutMargin->setObjectName(QStringLiteral("trimCutMargin"));
    m_threshold->setObjectName(QStringLiteral("trimThreshold"));
    m_visibleOnly->setObjectName(QStringLiteral("trimVisibleOnly"));
    m_problem->setObjectName(QStringLiteral("trimProblem"));
    m_cells->setObjectName(QStringLiteral("trimCells"));
    resize(1200, 760);

    m_minHits->setRange(1, 100000);
    m_minHits->setValue(5);
    m_rate->setRange(1, 1000);
    m_rate->setValue(50);
    m_rate->setSuffix(QStringLiteral(" %/s"));
    m_cutMargin->setRange(0, 30);
    m_cutMargin->setValue(2);
    m_cutMargin->setSuffix(QStringLiteral(" s"));
    m_threshold->setRange(0, 50);
    m_threshold->setValue(5);
    m_threshold->setSuffix(QStringLiteral(" %"));
    m_rateOn->setChecked(true);
    m_cutOn->setChecked(true);
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color:%1;").arg(theme::warning.name()));
    m_cells->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_cells->setFocusPolicy(Qt::NoFocus);
    m_cells->setSelectionMode(QAbstractItemView::NoSelection);
    m_cells->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_cells->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_cells->setStyleSheet(
        QStringLiteral("QTableWidget{background:%1;gridline-color:%2;}")
            .arg(theme::panel.name(), theme::faded(theme::text, 0.10).name(QColor::HexArgb)));

    auto* copy = buttons::filled(QString(), Icon::copy);
    copy->setObjectName(QStringLiteral("trimCopy"));
    connect(copy, &QPushButton::clicked, this, &TrimWindow::copyTable);

    auto* settings = new QFormLayout;
    settings->setLabelAlignment(Qt::AlignRight);
    const auto label = [](const QString& fr, const QString& en) {
        return new QLabel(::tr(fr, en));
    };
    settings->addRow(label(QStringLiteral("Axe X"), QStringLiteral("X axis")), m_x);
    settings->addRow(label(QStringLiteral("Points X"), QStringLiteral("X breakpoints")), m_xBreaks);
    settings->addRow(label(QStringLiteral("Axe Y"), QStringLiteral("Y axis")), m_y);
    settings->addRow(label(QStringLiteral("Points Y"), QStringLiteral("Y breakpoints")), m_yBreaks);
    settings->addRow(label(QStringLiteral("Banc"), QStringLiteral("Bank")), m_bank);
    settings->addRow(label(QStringLiteral("Échantillons min."), QStringLiteral("Minimum hits")), m_minHits);
    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(m_rateOn);
    rateRow->addWidget(m_rate, 1);
    settings->addRow(label(QStringLiteral("Papillon plus vif que"), QStringLiteral("Throttle faster than")),
                     rateRow);
    auto* cutRow = new QHBoxLayout;
    cutRow->addWidget(m_cutOn);
    cutRow->addWidget(m_cutMargin, 1);
    settings->addRow(label(QStringLiteral("Autour d'une coupure"), QStringLiteral("Around a fuel cut")),
                     cutRow);
    settings->addRow(label(QStringLiteral("Seuil pauvre / riche"), QStringLiteral("Lean / rich threshold")),
                     m_threshold);
    settings->addRow(QString(), m_visibleOnly);
    settings->addRow(QString(), copy);

    auto* side = new QVBoxLayout;
    side->addLayout(settings);
    side->addWidget(m_trimScatter, 1);
    side->addWidget(m_lambdaScatter, 1);
    auto* main = new QVBoxLayout;
    main->addWidget(m_problem);
    main->addWidget(m_cells, 1);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->addLayout(main, 3);
    layout->addLayout(side, 1);

    m_rateOn->setText(::tr(QStringLiteral("écarter"), QStringLiteral("leave out")));
    m_cutOn->setText(::tr(QStringLiteral("écarter"), QStringLiteral("leave out")));
    m_visibleOnly->setText(
        ::tr(QStringLiteral("Plage visible seulement"), QStringLiteral("Visible range only")));
    copy->setText(::tr(QStringLiteral("COPIER LE TABLEAU"), QStringLiteral("COPY THE TABLE")));
    m_bank->addItem(::tr(QStringLiteral("Moyenne des deux"), QStringLiteral("Both, averaged")), 0);
    m_bank->addItem(::tr(QStringLiteral("Banc 1"), QStringLiteral("Bank 1")), 1);
    m_bank->addItem(::tr(QStringLiteral("Banc 2"), QStringLiteral("Bank 2")), 2);
    setWindowTitle(::tr(QStringLiteral("Analyse carburant E85"), QStringLiteral("E85 fuel analysis")));

    fillAxes();
    const auto changed = [this] {
        if (!m_filling)
            refresh();
    };
    for (QComboBox* axis : {m_x, m_y})
        connect(axis, &QComboBox::currentIndexChanged, this, [this, axis] {
            if (m_filling || !m_review.drive())
                return;
            QLineEdit* edit = axis == m_x ? m_xBreaks : m_yBreaks;
            edit->setText(breaksText(defaultBreaks(*m_review.drive(), axis->currentData().toString())));
            refresh();
        });
    connect(m_bank, &QComboBox::currentIndexChanged, this, changed);
    connect(m_xBreaks, &QLineEdit::editingFinished, this, changed);
    connect(m_yBreaks, &QLineEdit::editingFinished, this, changed);
    connect(m_minHits, &QSpinBox::valueChanged, this, changed);
    connect(m_rate, &QDoubleSpinBox::valueChanged, this, changed);
    connect(m_cutMargin, &QDoubleSpinBox::valueChanged, this, changed);
    connect(m_threshold, &QDoubleSpinBox::valueChanged, this, changed);
    for (QCheckBox* box : {m_rateOn, m_cutOn, m_visibleOnly})
        connect(box, &QCheckBox::toggled, this, changed);
    connect(&m_review, &DriveReview::changed, this, [this] {
        if (m_visibleOnly->isChecked())
            refresh();
    });
    refresh();
}

void TrimWindow::fillAxes() {
    const Drive* drive = m_review.drive();
    if (!drive)
        return;
    m_filling = true;
    for (QComboBox* axis : {m_x, m_y}) {
        axis->clear();
        for (const DriveChannel& channel : drive->channels)
            axis->addItem(channel.unit.isEmpty() ? channel.label
                                                 : channel.label + QStringLiteral(" (") + channel.unit + u')',
                          channel.id);
    }
    const int rpm = m_x->findData(QStringLiteral("rpm"));
    const int load = m_y->findData(defaultLoadChannel(*drive));
    m_x->setCurrentIndex(std::max(0, rpm));
    m_y->setCurrentIndex(std::max(0, load));
    m_xBreaks->setText(breaksText(defaultBreaks(*drive, m_x->currentData().toString())));
    m_yBreaks->setText(breaksText(defaultBreaks(*drive, m_y->currentData().toString())));
    m_filling = false;
}

TrimTableBank TrimWindow::bank() const {
    switch (m_bank->currentData().toInt()) {
    case 1:
        return TrimTableBank::bank1;
    case 2:
        return TrimTableBank::bank2;
    default:
        return TrimTableBank::both;
    }
}

TrimFilters TrimWindow::filters() const {
    TrimFilters filters;
    filters.minHits = m_minHits->value();
    if (m_rateOn->isChecked())
        filters.maxThrottleRate = m_rate->value();
    if (m_cutOn->isChecked())
        filters.fuelCutMarginS = m_cutMargin->value();
    filters.threshold = m_threshold->value();
    if (m_visibleOnly->isChecked()) {
        filters.t0 = m_review.view().start();
        filters.t1 = m_review.view().end();
    }
    return filters;
}

void TrimWindow::refresh() {
    const Drive* drive = m_review.drive();
    m_table = TrimTable{};
    m_cells->clear();
    m_cells->setRowCount(0);
    m_cells->setColumnCount(0);
    if (!drive) {
        m_problem->setText(::tr(QStringLiteral("Aucun trajet ouvert."), QStringLiteral("No drive open.")));
        return;
    }
    const std::optional<std::vector<double>> xBreaks = parseBreaks(m_xBreaks->text());
    const std::optional<std::vector<double>> yBreaks = parseBreaks(m_yBreaks->text());
    if (!xBreaks || !yBreaks) {
        m_problem->setText(
            ::tr(QStringLiteral("Points d'axe : des nombres croissants séparés par des virgules "
                                "(800, 1200, 2000…)."),
                 QStringLiteral("Axis breakpoints: rising numbers separated by commas "
                                "(800, 1200, 2000…).")));
        return;
    }
    const TrimFilters chosen = filters();
    try {
        m_table = trimTable(*drive, m_x->currentData().toString(), m_y->currentData().toString(), *xBreaks,
                            *yBreaks, bank(), chosen);
    } catch (const AppError& e) {
        m_problem->setText(e.message());
        return;
    }
    m_problem->setText(m_table.samplesUsed == 0
                           ? ::tr(QStringLiteral("Aucun échantillon avec les deux corrections du banc ne "
                                                 "passe les filtres."),
                                  QStringLiteral("No sample with both trims of the bank passes the filters."))
                           : QString());
    m_problem->setVisible(!m_problem->text().isEmpty());
    m_cells->setColumnCount(int(xBreaks->size()));
    m_cells->setRowCount(int(yBreaks->size()));
    for (std::size_t x = 0; x < xBreaks->size(); ++x)
        m_cells->setHorizontalHeaderItem(int(x), new QTableWidgetItem(formatDecimal((*xBreaks)[x], 0)));
    // The highest load on top, as a fuel map reads.
    for (std::size_t y = 0; y < yBreaks->size(); ++y) {
        const int row = int(yBreaks->size() - 1 - y);
        m_cells->setVerticalHeaderItem(row, new QTableWidgetItem(formatDecimal((*yBreaks)[y], 0)));
        for (std::size_t x = 0; x < xBreaks->size(); ++x) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            const TrimCell& cell = m_table.cells[y][x];
            if (const std::optional<double> mean = m_table.shownMean(y, x)) {
                item->setText(formatDecimal(*mean, 1) + QStringLiteral("\n") + QString::number(cell.count));
                const TrimState state = m_table.state(y, x);
                if (state == TrimState::lean)
                    item->setBackground(theme::faded(theme::alert, 0.55));
                else if (state == TrimState::rich)
                    item->setBackground(theme::faded(kRich, 0.55));
                else
                    item->setBackground(theme::faded(theme::good, 0.16));
            } else if (cell.count > 0) {
                item->setText(QStringLiteral("·\n") + QString::number(cell.count));
                item->setForeground(theme::muted);
            }
            item->setToolTip(
                ::tr(QStringLiteral("%1 échantillon(s)"), QStringLiteral("%1 sample(s)")).arg(cell.count));
            m_cells->setItem(row, int(x), item);
        }
    }
    const TrimScatter scatter = trimScatter(*drive, chosen);
    const auto points = [](const std::vector<TrimPoint>& from) {
        std::vector<QPointF> out;
        out.reserve(from.size());
        for (const TrimPoint& point : from)
            out.emplace_back(point.ethanol, point.trim);
        return out;
    };
    m_trimScatter->setData(
        ::tr(QStringLiteral("Éthanol (%)"), QStringLiteral("Ethanol (%)")),
        ::tr(QStringLiteral("Correction totale (%)"), QStringLiteral("Total trim (%)")),
        {{::tr(QStringLiteral("Banc 1"), QStringLiteral("Bank 1")), theme::accent, points(scatter.bank1)},
         {::tr(QStringLiteral("Banc 2"), QStringLiteral("Bank 2")), kRich, points(scatter.bank2)}});
    std::vector<QPointF> lambda;
    for (const LambdaPoint& point : lambdaPoints(*drive, chosen))
        lambda.emplace_back(point.stoich, point.lambda);
    m_lambdaScatter->setData(::tr(QStringLiteral("Stœchiométrie à l'éthanol du log (AFR)"),
                                  QStringLiteral("Stoichiometric ratio at the logged ethanol (AFR)")),
                             ::tr(QStringLiteral("Lambda demandé"), QStringLiteral("Commanded lambda")),
                             {{QStringLiteral("λ"), theme::good, std::move(lambda)}});
}

void TrimWindow::copyTable() {
    if (m_table.cells.empty())
        return;
    QApplication::clipboard()->setText(trimTableTsv(m_table, csvDecimalForLanguage() == CsvDecimal::comma));
}
