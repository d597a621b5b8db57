#include "test_main.h"
#include "ui/card.h"
#include "ui/elided_label.h"

#include <QLabel>

// A card too narrow for its title ends the title with "…" and keeps it whole in
// the tooltip, while the title's accessory keeps its room; given the room
// again, the title shows whole and the tooltip goes.
class TestCardTitle : public QObject {
    Q_OBJECT
private slots:
    void aNarrowCardElidesItsTitleAndKeepsItsAccessory() {
        Card card;
        card.setTitle(QStringLiteral("Moniteurs antipollution"));
        auto* badge = new QLabel(QStringLiteral("PAS PRÊT"));
        card.addTitleAccessory(badge);
        auto* title = card.findChild<ElidedLabel*>(QStringLiteral("cardTitle"));
        QVERIFY(title);

        card.resize(900, 200);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(title->shownText(), QStringLiteral("MONITEURS ANTIPOLLUTION"));
        QVERIFY(title->toolTip().isEmpty());

        card.resize(220, 200);
        QTRY_VERIFY(title->shownText().endsWith(u'…'));
        QVERIFY(title->shownText().size() < card.title().size());
        QCOMPARE(title->toolTip(), QStringLiteral("MONITEURS ANTIPOLLUTION"));
        QCOMPARE(card.title(), QStringLiteral("MONITEURS ANTIPOLLUTION"));
        QCOMPARE(badge->width(), badge->sizeHint().width());

        // A new title while narrow: the tooltip follows it.
        card.setTitle(QStringLiteral("Contrôle de la carto"));
        QCOMPARE(title->toolTip(), QStringLiteral("CONTRÔLE DE LA CARTO"));

        card.resize(900, 200);
        QTRY_COMPARE(title->shownText(), QStringLiteral("CONTRÔLE DE LA CARTO"));
        QVERIFY(title->toolTip().isEmpty());
    }
};

QEM_WIDGET_TEST_MAIN(TestCardTitle)
#include "test_card_title.moc"
