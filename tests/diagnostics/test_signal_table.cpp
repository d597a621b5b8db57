/*
 * Checks the table of standard signals: how reply bytes become values, which PID, name and
 * thresholds belong to each signal, and how labels follow the language. The data-driven cases look
 * a signal up with signalDef and compare its definition with expected figures, then go back from
 * name and PID to the same signal. A last group of checks ties the data length of each entry to
 * its formula, since the two are stated separately and have to agree.
 */
#include "diagnostics/signal_table.h"
#include "test_main.h"

#include <cmath>

// Test columns store their values through Qt's metatype system, which has to know both types.
Q_DECLARE_METATYPE(Sig)
Q_DECLARE_METATYPE(std::optional<double>)

class TestSignalTable : public QObject {
    Q_OBJECT
private slots:
    // The label case ends in English, so the language is set again before each case.
    void init() { applyLanguage(QStringLiteral("fr")); }

    void formulaConvertsReplyBytes_data() {
        QTest::addColumn<Sig>("sig");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<std::optional<double>>("value");
        // An empty hex string becomes an empty array, which is how a reply without data is given;
        // nullopt means that no reading is expected.
        auto row = [](const char* name, Sig sig, const char* hex, std::optional<double> value) {
            QTest::newRow(name) << sig << QByteArray::fromHex(hex) << value;
        };
        row("eth: A × 100 / 255", Sig::eth, "D9", 217 * 100.0 / 255);
        row("eth: no byte", Sig::eth, "", std::nullopt);
        row("rpm: (256 A + B) / 4", Sig::rpm, "1AF8", 1726.0);
        // A missing second byte must not be taken as zero, which would give a believable 1664 rpm.
        row("rpm: B missing drops the reading", Sig::rpm, "1A", std::nullopt);
        row("rpm: bytes beyond B ignored", Sig::rpm, "1AF8FF", 1726.0);
        row("speed: A", Sig::speed, "32", 50.0);
        row("ect: A − 40", Sig::ect, "7B", 83.0);
        row("ect: lowest", Sig::ect, "00", -40.0);
        row("oil: A − 40", Sig::oil, "96", 110.0);
        row("iat: A − 40", Sig::iat, "44", 28.0);
        row("map: A", Sig::map, "21", 33.0);
        row("load: full", Sig::load, "FF", 100.0);
        row("timing: A / 2 − 64", Sig::timing, "8C", 6.0);
        row("timing: most retarded", Sig::timing, "00", -64.0);
        row("lambda: (256 A + B) × 2 / 65536", Sig::lambda, "8000", 1.0);
        // 0x6CCD is 27853, and 27853 × 2 / 65536 is about 0.85.
        row("lambda: rich", Sig::lambda, "6CCD", (256.0 * 0x6C + 0xCD) * 2 / 65536);
        row("stft1: neutral", Sig::stft1, "80", 0.0);
        // 0x84 is 132, so (13200 − 12800) / 128 = 3.125.
        row("stft1: lean", Sig::stft1, "84", 3.125);
        row("ltft1: (100 A − 12800) / 128", Sig::ltft1, "8D", (100.0 * 0x8D - 12800) / 128);
        row("stft2: lowest", Sig::stft2, "00", -100.0);
        // The range is not symmetrical: 0xFF gives 99.21875, while 0x00 gives exactly −100.
        row("ltft2: highest", Sig::ltft2, "FF", (100.0 * 255 - 12800) / 128);
        row("volt: (256 A + B) / 1000", Sig::volt, "3840", 14.4);
        row("volt: B missing", Sig::volt, "38", std::nullopt);
        row("throttle: A × 100 / 255", Sig::throttle, "2A", 42 * 100.0 / 255);
        row("fuel: A × 100 / 255", Sig::fuel, "9A", 154 * 100.0 / 255);
    }

    void formulaConvertsReplyBytes() {
        QFETCH(Sig, sig);
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<double>, value);
        const std::optional<double> got = signalDef(sig).formula(bytes);
        // Compared first because a failure returns here, so the optional is never dereferenced
        // when empty. The tolerance allows for the formula rounding in another order than the
        // expected expression.
        QCOMPARE(got.has_value(), value.has_value());
        if (value)
            QVERIFY2(std::abs(*got - *value) < 1e-9, qPrintable(QString::number(*got, 'g', 17)));
    }

    void definitionsMatchTheirSignal_data() {
        QTest::addColumn<Sig>("sig");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pid");
        QTest::addColumn<std::optional<double>>("warn");
        QTest::addColumn<std::optional<double>>("alert");
        const std::optional<double> none;
        auto row = [](Sig sig, const char* name, int pid, std::optional<double> warn,
                      std::optional<double> alert) {
            // The signal's name also serves as the row's name, so a failure shows which signal is
            // wrong.
            QTest::newRow(name) << sig << QString::fromLatin1(name) << pid << warn << alert;
        };
        row(Sig::eth, "eth", 0x52, none, none);
        row(Sig::rpm, "rpm", 0x0C, 5800.0, 6200.0);
        row(Sig::speed, "speed", 0x0D, none, none);
        row(Sig::ect, "ect", 0x05, 105.0, 112.0);
        row(Sig::oil, "oil", 0x5C, 125.0, 135.0);
        row(Sig::iat, "iat", 0x0F, 55.0, 70.0);
        row(Sig::map, "map", 0x0B, none, none);
        row(Sig::load, "load", 0x04, none, none);
        row(Sig::timing, "timing", 0x0E, none, none);
        row(Sig::lambda, "lambda", 0x44, none, none);
        row(Sig::stft1, "stft1", 0x06, none, none);
        row(Sig::ltft1, "ltft1", 0x07, none, none);
        row(Sig::stft2, "stft2", 0x08, none, none);
        row(Sig::ltft2, "ltft2", 0x09, none, none);
        row(Sig::volt, "volt", 0x42, 15.2, 15.8);
        row(Sig::throttle, "throttle", 0x11, none, none);
        row(Sig::fuel, "fuel", 0x2F, none, none);
    }

    void definitionsMatchTheirSignal() {
        QFETCH(Sig, sig);
        QFETCH(QString, name);
        QFETCH(int, pid);
        QFETCH(std::optional<double>, warn);
        QFETCH(std::optional<double>, alert);
        const SignalDef& def = signalDef(sig);
        QCOMPARE(def.sig, sig);
        QCOMPARE(int(def.pid), pid);
        QCOMPARE(def.warn, warn);
        QCOMPARE(def.alert, alert);
        QCOMPARE(sigName(sig), name);
        // Looking up in reverse also shows that names and PIDs are unique: if two signals shared a
        // PID, one of the two rows would get the other signal.
        QCOMPARE(sigFromName(name), std::optional(sig));
        QCOMPARE(sigForPid(quint8(pid)), std::optional(sig));
        QCOMPARE(kAllSignals[size_t(sig)], sig); // the enumeration order is the sorting order
    }

    // A grouped reply is cut where each PID's data end: the length must be the
    // one the formula reads, no more (the next PID) and no less.
    void dataLengthIsWhatTheFormulaReads() {
        for (Sig sig : kAllSignals) {
            const SignalDef& def = signalDef(sig);
            QVERIFY2(def.dataBytes == 1 || def.dataBytes == 2, qPrintable(sigName(sig)));
            // The filler byte is arbitrary, as only the presence of a result counts: an optional
            // holding 0.0 is still true. With one byte less, a one-byte signal gets an empty array
            // and must give nothing.
            QVERIFY2(def.formula(QByteArray(def.dataBytes, '\x40')), qPrintable(sigName(sig)));
            QVERIFY2(!def.formula(QByteArray(def.dataBytes - 1, '\x40')), qPrintable(sigName(sig)));
        }
        // The loop only proves that length and formula agree, so it would pass if both changed
        // together; these fixed lengths would not.
        QCOMPARE(signalDef(Sig::rpm).dataBytes, 2);
        QCOMPARE(signalDef(Sig::lambda).dataBytes, 2);
        QCOMPARE(signalDef(Sig::volt).dataBytes, 2);
        QCOMPARE(signalDef(Sig::speed).dataBytes, 1);
    }

    void unknownNamesAndPidsHaveNoSignal() {
        // Names are case-sensitive. The misfire names, though used as channel names elsewhere, are
        // not signals of this table.
        QCOMPARE(sigFromName(QStringLiteral("RPM")), std::optional<Sig>());
        QCOMPARE(sigFromName(QStringLiteral("misfire_1")), std::optional<Sig>());
        QCOMPARE(sigForPid(0x10), std::optional<Sig>());
    }

    void labelsAndUnitFollowTheLanguage() {
        // The reference is taken once, before the language changes: the same definition must then
        // give the English texts, so they are looked up when asked for and not stored.
        const SignalDef& rpm = signalDef(Sig::rpm);
        QCOMPARE(rpm.label.text(), QStringLiteral("Régime"));
        QCOMPARE(rpm.shortLabel.text(), QStringLiteral("RÉGIME"));
        QCOMPARE(rpm.displayUnit(), QStringLiteral("tr/min"));
        QCOMPARE(signalDef(Sig::fuel).shortLabel.text(), QStringLiteral("RÉSERVOIR"));
        applyLanguage(QStringLiteral("en"));
        QCOMPARE(rpm.label.text(), QStringLiteral("Engine speed"));
        QCOMPARE(rpm.displayUnit(), QStringLiteral("rpm"));
        // A unit that is the same in both languages must come through the switch unchanged.
        QCOMPARE(signalDef(Sig::ect).displayUnit(), QStringLiteral("°C"));
    }
};

QEM_TEST_MAIN(TestSignalTable)
#include "test_signal_table.moc"
