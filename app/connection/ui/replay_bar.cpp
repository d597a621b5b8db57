#include "replay_bar.h"

#include "connection/vehicle_connection.h"
#include "core/change_notifier.h"
#include "core/texts.h"
#include "ui/buttons.h"
#include "ui/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <array>
#include <cmath>

namespace {

constexpr std::array<double, 6> kSpeeds{0.25, 0.5, 1, 2, 4, 8};

} // namespace

QString replayTimeText(double seconds) {
    const qint64 total = std::max<qint64>(0, qint64(std::floor(seconds)));
    const qint64 h = total / 3600;
    const qint64 m = (total / 60) % 60;
    const qint64 s = total % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QChar(u'0')).arg(s, 2, 10, QChar(u'0'));
    return QStringLiteral("%1:%2").arg(m, 2, 10, QChar(u'0')).arg(s, 2, 10, QChar(u'0'));
}

ReplayBar::ReplayBar(VehicleConnection& connection, ChangeNotifier& changes, QWidget* parent)
    : QWidget(parent), m_connection(connection), m_title(new QLabel),
      m_back(buttons::flat(QStringLiteral("◀◀"))), m_play(buttons::filled(QString())),
      m_forward(buttons::flat(QStringLiteral("▶▶"))), m_speed(new QComboBox),
      m_scrubber(new QSlider(Qt::Horizontal)), m_time(new QLabel), m_review(buttons::flat(QString())) {
    setObjectName(QStringLiteral("replayBar"));
    m_title->setObjectName(QStringLiteral("replayTitle"));
    m_play->setObjectName(QStringLiteral("replayPlay"));
    m_back->setObjectName(QStringLiteral("replayBack"));
    m_forward->setObjectName(QStringLiteral("replayForward"));
    m_speed->setObjectName(QStringLiteral("replaySpeed"));
    m_scrubber->setObjectName(QStringLiteral("replayScrubber"));
    m_time->setObjectName(QStringLiteral("replayTime"));
    m_review->setObjectName(QStringLiteral("replayReview"));
    m_review->setVisible(false);
    m_title->setFont(theme::titleFont(9, QFont::Bold));
    m_title->setStyleSheet(QStringLiteral("color:%1;").arg(theme::accent.name()));
    m_time->setFont(theme::figureFont(10));
    for (double speed : kSpeeds)
        m_speed->addItem(formatDecimal(speed, speed < 1 ? 2 : 0) + QStringLiteral("×"), speed);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#replayBar{background:%1;border-bottom:1px solid %2;}")
                      .arg(theme::faded(theme::accent, 0.08).name(QColor::HexArgb),
                           theme::faded(theme::accent, 0.35).name(QColor::HexArgb)));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 6, 16, 6);
    layout->setSpacing(8);
    layout->addWidget(m_title);
    layout->addWidget(m_back);
    layout->addWidget(m_play);
    layout->addWidget(m_forward);
    layout->addWidget(m_speed);
    layout->addWidget(m_scrubber, 1);
    layout->addWidget(m_time);
    layout->addWidget(m_review);
    connect(&changes, &ChangeNotifier::changed, this, &ReplayBar::refresh);
    connect(m_review, &QPushButton::clicked, this, [this] {
        if (m_reviewOpener)
            m_reviewOpener();
    });

    connect(m_play, &QPushButton::clicked, this, [this] {
        if (ReplayLink* replay = m_connection.replay())
            replay->isPlaying() ? replay->pause() : replay->play();
    });
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (ReplayLink* replay = m_connection.replay())
            replay->step(false);
    });
    connect(m_forward, &QPushButton::clicked, this, [this] {
        if (ReplayLink* replay = m_connection.replay())
            replay->step(true);
    });
    connect(m_speed, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (ReplayLink* replay = m_connection.replay(); replay && !m_updating && index >= 0)
            replay->setSpeed(m_speed->itemData(index).toDouble());
    });
    // Tenths of a second: fine enough for a scrubber, within an int for any drive.
    connect(m_scrubber, &QSlider::valueChanged, this, [this](int value) {
        if (ReplayLink* replay = m_connection.replay(); replay && !m_updating)
            replay->seek(replay->startTime() + value / 10.0);
    });
    refresh();
}

void ReplayBar::setReviewOpener(std::function<void()> opener) {
    m_reviewOpener = std::move(opener);
    refresh();
}

void ReplayBar::refresh() {
    ReplayLink* replay = m_connection.replay();
    setVisible(replay != nullptr);
    if (!replay)
        return;
    m_updating = true;
    m_review->setText(::tr(QStringLiteral("REVUE"), QStringLiteral("REVIEW")));
    m_review->setVisible(bool(m_reviewOpener));
    m_title->setText(::tr(QStringLiteral("RELECTURE · %1"), QStringLiteral("REPLAY · %1"))
                         .arg(replayDateText(replay->drive())));
    m_play->setText(replay->isPlaying() ? ::tr(QStringLiteral("PAUSE"), QStringLiteral("PAUSE"))
                                        : ::tr(QStringLiteral("LECTURE"), QStringLiteral("PLAY")));
    m_back->setToolTip(::tr(QStringLiteral("Échantillon précédent"), QStringLiteral("Previous sample")));
    m_forward->setToolTip(::tr(QStringLiteral("Échantillon suivant"), QStringLiteral("Next sample")));
    const auto speed = std::find(kSpeeds.begin(), kSpeeds.end(), replay->speed());
    if (speed != kSpeeds.end())
        m_speed->setCurrentIndex(int(speed - kSpeeds.begin()));
    const double span = replay->endTime() - replay->startTime();
    m_scrubber->setRange(0, int(std::lround(span * 10)));
    if (!m_scrubber->isSliderDown())
        m_scrubber->setValue(int(std::lround((replay->position() - replay->startTime()) * 10)));
    m_time->setText(replayTimeText(replay->position() - replay->startTime()) + QStringLiteral(" / ") +
                    replayTimeText(span));
    m_updating = false;
}
