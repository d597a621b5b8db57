#include "recalls_dialog.h"

#include "cloud/telemetry.h"
#include "connection/code_readings.h"
#include "connection/vehicle_connection.h"
#include "core/app_error.h"
#include "core/detached.h"
#include "core/texts.h"
#include "ui/busy_indicator.h"
#include "ui/buttons.h"
#include "ui/desktop_open.h"
#include "ui/icons.h"
#include "ui/shell_actions.h"
#include "ui/theme.h"
#include "vehicle/recalls_service.h"
#include "vehicle/ui/vehicle_texts.h"
#include "vehicle/vehicle_info_store.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kPanelWidth = 900;
constexpr int kContentHeight = 430;

// A card that expands or collapses when tapped.
class TapCard : public QFrame {
public:
    explicit TapCard(std::function<void()> onTap) : m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

QString cardStyle(const QString& name) {
    return QStringLiteral("#%1{background:%2;border:1px solid %3;border-radius:12px;}")
        .arg(name, theme::faded(Qt::white, 0.03).name(QColor::HexArgb),
             theme::faded(Qt::white, 0.08).name(QColor::HexArgb));
}

QString tabStyle(bool selected) {
    return QStringLiteral(
               "QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:9px;padding:6px 12px;}")
        .arg(selected ? theme::faded(theme::accent, 0.14).name(QColor::HexArgb)
                      : QStringLiteral("transparent"),
             selected ? theme::accent.name() : theme::muted.name(),
             selected ? theme::accent.name() : theme::faded(Qt::white, 0.10).name(QColor::HexArgb));
}

QLabel* heading(const QString& objectName, const QString& text) {
    QFont font = theme::titleFont(8, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.3);
    return vehicle_ui::label(objectName, text, font, theme::muted);
}

} // namespace

RecallsBulletinsDialog::RecallsBulletinsDialog(const VehicleInfoStore& vehicleInfo, RecallsBulletins& recalls,
                                               const VehicleConnection& connection,
                                               const CodeReadings& readings, Telemetry& telemetry,
                                               ShellActions& shell, QWidget* host)
    : Overlay(host, kPanelWidth), m_vehicleInfo(vehicleInfo), m_recalls(recalls), m_connection(connection),
      m_readings(readings), m_telemetry(telemetry), m_shell(shell), m_bulletinsTab(new QPushButton),
      m_recallsTab(new QPushButton), m_searchField(new QLineEdit), m_content(new QWidget),
      m_contentLayout(new QVBoxLayout(m_content)) {
    setObjectName(QStringLiteral("recallsDialog"));
    QVBoxLayout* layout = panelLayout();
    layout->setSpacing(10);
    QFont titleFont = theme::titleFont(12, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    layout->addWidget(vehicle_ui::label(QStringLiteral("recallsTitle"),
                                        ::tr(QStringLiteral("RAPPELS ET BULLETINS CONSTRUCTEUR"),
                                             QStringLiteral("MANUFACTURER RECALLS AND BULLETINS")),
                                        titleFont, theme::text));
    const std::optional<VehicleInfo>& info = m_vehicleInfo.current();
    const QString vehicle =
        info ? QStringList{info->make(), info->model(), info->year()}.join(u' ').trimmed() : QString();
    layout->addWidget(vehicle_ui::label(QStringLiteral("recallsVehicle"), vehicle,
                                        theme::titleFont(10, QFont::DemiBold), theme::accent));

    auto* tabs = new QHBoxLayout;
    m_bulletinsTab->setObjectName(QStringLiteral("bulletinsTab"));
    m_recallsTab->setObjectName(QStringLiteral("recallsTab"));
    for (QPushButton* tab : {m_bulletinsTab, m_recallsTab}) {
        tab->setCursor(Qt::PointingHandCursor);
        tab->setFont(theme::bodyFont(11, QFont::DemiBold));
        tabs->addWidget(tab);
    }
    tabs->addStretch(1);
    connect(m_bulletinsTab, &QPushButton::clicked, this, [this] {
        m_tab = 0;
        render();
    });
    connect(m_recallsTab, &QPushButton::clicked, this, [this] {
        m_tab = 1;
        render();
    });
    layout->addLayout(tabs);

    m_searchField->setObjectName(QStringLiteral("recallsSearch"));
    m_searchField->setPlaceholderText(::tr(QStringLiteral("Rechercher (ex. P0300, transmission, fuel pump…)"),
                                           QStringLiteral("Search (e.g. P0300, transmission, fuel pump…)")));
    m_searchField->addAction(icons::icon(Icon::search, theme::muted, 16), QLineEdit::LeadingPosition);
    m_searchField->setFont(theme::bodyFont(11));
    m_searchField->setStyleSheet(
        QStringLiteral("QLineEdit{background:%1;color:%2;border:1px solid %3;border-radius:9px;"
                       "padding:6px 8px;}")
            .arg(theme::faded(Qt::white, 0.04).name(QColor::HexArgb), theme::text.name(),
                 theme::faded(Qt::white, 0.10).name(QColor::HexArgb)));
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_search = text.trimmed();
        render();
    });
    layout->addWidget(m_searchField);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("recallsScroll"));
    scroll->setWidget(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFixedHeight(kContentHeight);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    m_content->setStyleSheet(QStringLiteral("background:transparent;"));
    m_contentLayout->setContentsMargins(0, 0, 8, 0);
    m_contentLayout->setSpacing(8);
    layout->addWidget(scroll);

    QLabel* source = vehicle_ui::label(
        QStringLiteral("recallsSource"),
        ::tr(QStringLiteral(
                 "Source : NHTSA (bulletins transmis par les constructeurs, en anglais). La base ne contient "
                 "pas tous les bulletins."),
             QStringLiteral(
                 "Source: NHTSA (bulletins provided by the manufacturers). The database does not contain "
                 "every bulletin.")),
        theme::bodyFont(9.5), theme::dimText);
    source->setWordWrap(true);
    layout->addWidget(source);
    auto* buttonRow = new QHBoxLayout;
    QPushButton* refresh = buttons::outlined(::tr(QStringLiteral("ACTUALISER"), QStringLiteral("REFRESH")),
                                             theme::text, Icon::refresh);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(refresh, &QPushButton::clicked, this, [this] { load(true); });
    QPushButton* close = buttons::flat(::tr(QStringLiteral("FERMER"), QStringLiteral("CLOSE")));
    close->setObjectName(QStringLiteral("closeButton"));
    connect(close, &QPushButton::clicked, this, &Overlay::dismiss);
    buttonRow->addWidget(refresh);
    buttonRow->addStretch(1);
    buttonRow->addWidget(close);
    layout->addLayout(buttonRow);

    const std::optional<QString>& vin = m_connection.vin();
    m_telemetry.logEvent(QStringLiteral("bulletins"),
                         ordered_json{{"vin", vin ? ordered_json(utf8(*vin)) : ordered_json(nullptr)}});
    load(false);
}

void RecallsBulletinsDialog::load(bool force) {
    m_data.reset();
    m_error.reset();
    render();
    runDetached(loadData(++m_generation, force));
}

QCoro::Task<> RecallsBulletinsDialog::loadData(quint64 generation, bool force) {
    QPointer<RecallsBulletinsDialog> self(this);
    std::optional<RecallsAndBulletins> data;
    std::optional<QString> error;
    try {
        const std::optional<VehicleInfo>& info = m_vehicleInfo.current();
        const QString make = info ? info->make() : QString();
        const QString model = info ? info->model() : QString();
        const QString year = info ? info->year() : QString();
        if (make.isEmpty() || model.isEmpty() || year.isEmpty())
            throw AppError(::tr(
                QStringLiteral("marque / modèle / année inconnus (ouvrez d'abord « Détails du véhicule »)"),
                QStringLiteral("make / model / year unknown (open “Vehicle details” first)")));
        data = co_await m_recalls.fetchRecallsAndBulletins(make, model, year, force);
    } catch (const std::exception& e) {
        error = vehicle_ui::withoutExceptionPrefix(failureText(e));
    }
    if (!self || generation != m_generation)
        co_return;
    m_data = std::move(data);
    m_error = std::move(error);
    render();
}

QSet<QString> RecallsBulletinsDialog::carCodes() const {
    QSet<QString> codes;
    if (const auto& scan = m_readings.lastScan())
        for (const auto* list : {&scan->stored, &scan->pending, &scan->permanent})
            for (const TroubleCode& code : *list)
                codes.insert(code.code);
    return codes;
}

void RecallsBulletinsDialog::renderTabs() {
    QString bulletins = ::tr(QStringLiteral("Bulletins techniques"), QStringLiteral("Technical bulletins"));
    QString recalls = ::tr(QStringLiteral("Rappels de sécurité"), QStringLiteral("Safety recalls"));
    if (m_data) {
        bulletins += QStringLiteral(" (%1)").arg(m_data->bulletins.size());
        recalls += QStringLiteral(" (%1)").arg(m_data->recalls.size());
    }
    m_bulletinsTab->setText(bulletins);
    m_recallsTab->setText(recalls);
    m_bulletinsTab->setStyleSheet(tabStyle(m_tab == 0));
    m_recallsTab->setStyleSheet(tabStyle(m_tab == 1));
}

void RecallsBulletinsDialog::render() {
    renderTabs();
    vehicle_ui::clearLayout(m_contentLayout);
    auto message = [this](const QString& name, const QString& text, const QColor& colour) {
        QLabel* label = vehicle_ui::label(name, text, theme::bodyFont(11.5), colour);
        label->setWordWrap(true);
        m_contentLayout->addWidget(label);
    };
    if (m_error) {
        message(QStringLiteral("recallsError"),
                ::tr(QStringLiteral("Impossible de récupérer les données : %1."),
                     QStringLiteral("Unable to retrieve the data: %1."))
                    .arg(*m_error),
                theme::error);
        QPushButton* retry = buttons::outlined(::tr(QStringLiteral("Réessayer"), QStringLiteral("Retry")),
                                               theme::text, Icon::refresh);
        retry->setObjectName(QStringLiteral("retryButton"));
        connect(retry, &QPushButton::clicked, this, [this] { load(false); });
        m_contentLayout->addWidget(retry, 0, Qt::AlignLeft);
    } else if (!m_data) {
        auto* busy = new BusyIndicator(28);
        busy->setObjectName(QStringLiteral("recallsBusy"));
        m_contentLayout->addWidget(busy, 0, Qt::AlignHCenter);
    } else if (m_tab == 1) {
        const QList<RecallRecord> recalls = matchingRecalls(m_data->recalls, m_search);
        if (recalls.isEmpty())
            message(QStringLiteral("noRecalls"),
                    ::tr(QStringLiteral("Aucun rappel de sécurité."), QStringLiteral("No safety recalls.")),
                    theme::muted);
        for (const RecallRecord& recall : recalls)
            m_contentLayout->addWidget(recallCard(recall));
    } else {
        const QSet<QString> codes = carCodes();
        // Keys follow the full list, so that a search keeps what is expanded.
        auto keyOf = [this](const BulletinRecord& bulletin) {
            if (bulletin.nhtsaId != 0)
                return bulletin.nhtsaId;
            return -qint64(m_data->bulletins.indexOf(bulletin)) - 1;
        };
        const BulletinGroups groups = groupBulletins(m_data->bulletins, m_search, codes);
        if (groups.linked.isEmpty() && groups.others.isEmpty())
            message(QStringLiteral("noBulletins"),
                    ::tr(QStringLiteral("Aucun bulletin."), QStringLiteral("No bulletins.")), theme::muted);
        if (!groups.linked.isEmpty()) {
            m_contentLayout->addWidget(
                heading(QStringLiteral("linkedHeading"),
                        ::tr(QStringLiteral("LIÉS AUX CODES DÉFAUT DE LA VOITURE (%1)"),
                             QStringLiteral("LINKED TO THE CAR'S TROUBLE CODES (%1)"))
                            .arg(groups.linked.size())));
            for (const BulletinRecord& bulletin : groups.linked)
                m_contentLayout->addWidget(bulletinCard(bulletin, keyOf(bulletin), codes));
            if (!groups.others.isEmpty())
                m_contentLayout->addWidget(
                    heading(QStringLiteral("othersHeading"), ::tr(QStringLiteral("AUTRES BULLETINS (%1)"),
                                                                  QStringLiteral("OTHER BULLETINS (%1)"))
                                                                 .arg(groups.others.size())));
        }
        for (const BulletinRecord& bulletin : groups.others)
            m_contentLayout->addWidget(bulletinCard(bulletin, keyOf(bulletin), codes));
    }
    m_contentLayout->addStretch(1);
    fitPanel();
}

QWidget* RecallsBulletinsDialog::recallCard(const RecallRecord& recall) {
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("recallCard"));
    card->setStyleSheet(cardStyle(card->objectName()));
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(6);
    auto* first = new QHBoxLayout;
    first->addWidget(vehicle_ui::label(QStringLiteral("recallNumber"), recall.campaignNumber,
                                       theme::titleFont(9, QFont::Bold), theme::text));
    QStringList facts{recall.reportReceivedDate, recall.component};
    if (!recall.manufacturer.isEmpty())
        facts << recall.manufacturer;
    facts.removeAll(QString());
    QLabel* line = vehicle_ui::label(QStringLiteral("recallFacts"), facts.join(QStringLiteral(" · ")),
                                     theme::bodyFont(10), theme::muted);
    line->setWordWrap(true);
    first->addWidget(line, 1);
    layout->addLayout(first);
    QLabel* summary = vehicle_ui::label(QStringLiteral("recallSummary"), recall.summary,
                                        theme::bodyFont(10.5), theme::text);
    summary->setWordWrap(true);
    summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(summary);
    if (!recall.remedy.isEmpty()) {
        QLabel* remedy =
            vehicle_ui::label(QStringLiteral("recallRemedy"), QStringLiteral("Remedy: ") + recall.remedy,
                              theme::bodyFont(10), theme::muted);
        remedy->setWordWrap(true);
        layout->addWidget(remedy);
    }
    return card;
}

QWidget* RecallsBulletinsDialog::bulletinCard(const BulletinRecord& bulletin, qint64 key,
                                              const QSet<QString>& carCodes) {
    const bool expanded = m_expanded.contains(key);
    auto* card = new TapCard([this, key] {
        if (!m_expanded.remove(key))
            m_expanded.insert(key);
        render();
    });
    card->setObjectName(QStringLiteral("bulletinCard"));
    card->setStyleSheet(cardStyle(card->objectName()));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(14, 10, 10, 10);
    auto* text = new QVBoxLayout;
    text->setSpacing(5);
    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    const QString number =
        bulletin.number.isEmpty() ? QStringLiteral("#%1").arg(bulletin.nhtsaId) : bulletin.number;
    first->addWidget(vehicle_ui::label(QStringLiteral("bulletinNumber"), number,
                                       theme::titleFont(9, QFont::Bold), theme::text));
    QStringList facts{bulletin.dateText(), bulletin.components.join(QStringLiteral(", "))};
    facts.removeAll(QString());
    first->addWidget(vehicle_ui::label(QStringLiteral("bulletinFacts"), facts.join(QStringLiteral(" · ")),
                                       theme::bodyFont(10), theme::muted));
    QStringList shared = (bulletin.mentionedCodes() & carCodes).values();
    shared.sort();
    for (const QString& code : shared) {
        QLabel* chip =
            vehicle_ui::label(QStringLiteral("codeChip"), code, theme::figureFont(8.5), theme::accent);
        chip->setStyleSheet(
            QStringLiteral("color:%1;background:%2;border-radius:6px;padding:1px 6px;")
                .arg(theme::accent.name(), theme::faded(theme::accent, 0.16).name(QColor::HexArgb)));
        first->addWidget(chip);
    }
    first->addStretch(1);
    text->addLayout(first);
    QLabel* summary = vehicle_ui::label(QStringLiteral("bulletinSummary"), bulletin.summary,
                                        theme::bodyFont(10.5), theme::text);
    summary->setWordWrap(true);
    if (expanded) {
        summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    } else {
        // Two lines at most, the second ending with an ellipsis.
        const QFontMetrics metrics(summary->font());
        const int width = kPanelWidth - 160;
        QString shown;
        QString rest = bulletin.summary;
        for (int line = 0; line < 2 && !rest.isEmpty(); ++line) {
            if (line == 1) {
                shown += metrics.elidedText(rest, Qt::ElideRight, width);
                break;
            }
            int cut = rest.size();
            while (cut > 0 && metrics.horizontalAdvance(rest.left(cut)) > width)
                cut = rest.lastIndexOf(u' ', cut - 1) > 0 ? rest.lastIndexOf(u' ', cut - 1) : cut - 1;
            shown += rest.left(cut) + u'\n';
            rest = rest.mid(cut).trimmed();
        }
        summary->setText(shown.trimmed());
        summary->setToolTip(bulletin.summary);
    }
    text->addWidget(summary);
    row->addLayout(text, 1);
    if (m_loadingDocuments.contains(key)) {
        auto* busy = new BusyIndicator(20);
        busy->setObjectName(QStringLiteral("documentBusy"));
        row->addWidget(busy, 0, Qt::AlignTop);
    } else {
        auto* pdf = new QToolButton;
        pdf->setObjectName(QStringLiteral("pdfButton"));
        pdf->setIcon(icons::icon(Icon::article, theme::accent, 20));
        pdf->setIconSize({20, 20});
        pdf->setAutoRaise(true);
        pdf->setCursor(Qt::PointingHandCursor);
        pdf->setToolTip(
            ::tr(QStringLiteral("Ouvrir le bulletin (PDF)"), QStringLiteral("Open bulletin (PDF)")));
        const qint64 id = bulletin.nhtsaId;
        connect(pdf, &QToolButton::clicked, this, [this, key, id] { runDetached(openDocument(key, id)); });
        row->addWidget(pdf, 0, Qt::AlignTop);
    }
    return card;
}

QCoro::Task<> RecallsBulletinsDialog::openDocument(qint64 key, qint64 nhtsaId) {
    QPointer<RecallsBulletinsDialog> self(this);
    m_loadingDocuments.insert(key);
    render();
    QPointer<RecallsBulletins> recalls(&m_recalls);
    try {
        std::optional<QString> address;
        if (nhtsaId != 0)
            address = co_await recalls->findBulletinDocument(nhtsaId);
        if (!address)
            throw AppError(
                ::tr(QStringLiteral("document introuvable"), QStringLiteral("document not found")));
        if (const std::optional<QString> refused = openWebAddress(*address))
            throw AppError(*refused);
    } catch (const std::exception& e) {
        if (self)
            m_shell.showNotice(
                ::tr(QStringLiteral("PDF indisponible : %1"), QStringLiteral("PDF unavailable: %1"))
                    .arg(vehicle_ui::withoutExceptionPrefix(failureText(e))));
    }
    if (!self)
        co_return;
    m_loadingDocuments.remove(key);
    render();
}
