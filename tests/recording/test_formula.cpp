/*
 * Checks evaluate() through two tables: one of formulas with the value they must give, one of
 * formulas that must throw a FormulaError with its message in French and English. The reply bytes
 * stand behind the letters, A for the first and H for the eighth, in either case. Both tables
 * build formulas from kMaxFormulaNesting, one at the bound and one just past it, so changing the
 * constant moves both. The language set by applyLanguage() outlives a single call, so init() puts
 * French back before the next row.
 */
#include "core/texts.h"
#include "recording/formula.h"
#include "test_main.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Takes ints so that a row can write 0xFF without a narrowing error; the cast to char keeps the
// low eight bits.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray data;
    for (int v : values)
        data.append(char(v));
    return data;
}

QString repeated(const char* piece, int times) {
    return QString(QLatin1String(piece)).repeated(times);
}

} // namespace

// The formula language of custom channels: arithmetic, bytes, and every
// error in both languages. Runs a second time under a French C locale, where
// strtod would read "4.34" as 4.
class TestFormula : public QObject {
    Q_OBJECT

private slots:
    // When LC_ALL does not start with fr_FR nothing is checked here, so an ordinary run passes
    // straight through.
    void initTestCase() {
        // Under the French run, prove that the C library really is French, so
        // the run cannot pass for lack of the locale.
        if (qEnvironmentVariable("LC_ALL").startsWith(QLatin1String("fr_FR"))) {
            QVERIFY2(std::strtod("4.34", nullptr) == 4.0,
                     "fr_FR.UTF-8 is not in force: scripts/setup generates it");
            QCOMPARE(QString::fromLatin1(std::localeconv()->decimal_point), QStringLiteral(","));
        }
    }

    // Runs before each data row as well as each test, which matters because the refusal test
    // leaves English in force.
    void init() { applyLanguage(QStringLiteral("fr")); }

    void computesLikeArithmetic_data() {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<double>("expected");
        const double inf = std::numeric_limits<double>::infinity();
        // 0x82 is 130, and 130 - 40 = 90.
        QTest::newRow("transmission temperature") << "A-40" << bytes({0x82}) << 90.0;
        QTest::newRow("oil pressure, a decimal point") << "A*4.34-104.2" << bytes({100}) << 329.8;
        QTest::newRow("knock retard") << "A*0.0879" << bytes({20}) << 1.758;
        // Read through a signed char, 0xFF would come out as -1.
        QTest::newRow("bytes are unsigned") << "A" << bytes({0xFF}) << 255.0;
        QTest::newRow("lower case letters") << "a*2" << bytes({3}) << 6.0;
        // Needs all eight bytes in the reply: both letters read the last one, 9 + 9 = 18.
        QTest::newRow("the eighth byte, lower case") << "h+H" << bytes({0, 0, 0, 0, 0, 0, 0, 9}) << 18.0;
        QTest::newRow("spaces anywhere") << "  ( A + b ) * 2 " << bytes({1, 2}) << 6.0;
        QTest::newRow("parentheses first") << "(A+B)*2" << bytes({1, 2}) << 6.0;
        QTest::newRow("product before sum") << "A+B*2" << bytes({1, 2}) << 5.0;
        QTest::newRow("quotient before difference") << "A-B/2" << bytes({7, 4}) << 5.0;
        // Grouped from the right this would be 8 - (2 - 1) = 7.
        QTest::newRow("subtraction to the left") << "8-2-1" << QByteArray() << 5.0;
        // Grouped from the right this would be 8 / (2 / 2) = 8.
        QTest::newRow("division to the left") << "8/2/2" << QByteArray() << 2.0;
        QTest::newRow("double negation") << "--A" << bytes({7}) << 7.0;
        QTest::newRow("negation binds to the factor") << "-A*2" << bytes({3}) << -6.0;
        QTest::newRow("negation after an operator") << "2*-A" << bytes({3}) << -6.0;
        QTest::newRow("negated group") << "-(A+1)" << bytes({3}) << -4.0;
        // A big-endian word from two bytes: 0x1A is 26 and 0xF8 is 248, so 256 * 26 + 248 = 6904,
        // and a quarter of that is 1726.
        QTest::newRow("256 A + B") << "(256*A+B)/4" << bytes({0x1A, 0xF8}) << 1726.0;
        QTest::newRow("leading zeros") << "007.50" << QByteArray() << 7.5;
        QTest::newRow("long integer") << "12345678901234567890" << QByteArray() << 12345678901234567890.0;
        // 1e400 is past the largest double, about 1.8e308. The number becomes infinity and is not
        // refused as a formula error.
        QTest::newRow("too large for a double")
            << (QStringLiteral("1") + repeated("0", 400)) << QByteArray() << inf;
        // 1e-401 is below the smallest double above zero, about 4.9e-324, so it must collapse to 0
        // without an error.
        QTest::newRow("too small for a double")
            << (QStringLiteral("0.") + repeated("0", 400) + QStringLiteral("1")) << QByteArray() << 0.0;
        // Division by zero follows floating-point rules and throws nothing: 1/0 is infinity, the
        // next rows give -infinity and NaN.
        QTest::newRow("division by a zero byte") << "A/B" << bytes({1, 0}) << inf;
        QTest::newRow("negative infinity") << "-A/B" << bytes({1, 0}) << -inf;
        QTest::newRow("zero by zero") << "A/B" << bytes({0, 0}) << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("nesting at the bound")
            << (repeated("(", kMaxFormulaNesting) + QStringLiteral("A") + repeated(")", kMaxFormulaNesting))
            << bytes({5}) << 5.0;
        // The expected +5 holds only while kMaxFormulaNesting is even; an odd run of minus signs
        // would give -5.
        QTest::newRow("negations at the bound")
            << (repeated("-", kMaxFormulaNesting) + QStringLiteral("A")) << bytes({5}) << 5.0;
    }

    void computesLikeArithmetic() {
        QFETCH(QString, formula);
        QFETCH(QByteArray, reply);
        QFETCH(double, expected);
        const double value = evaluate(formula, reply);
        // NaN never equals itself, and infinity minus infinity is NaN, so both need their own test
        // before the tolerance. The tolerance is relative with a floor of 1e-9: about 3.3e-7 for
        // 329.8, but 1e-9 for an expected 0.
        if (std::isnan(expected))
            QVERIFY2(std::isnan(value), qPrintable(QString::number(value)));
        else if (std::isinf(expected))
            QCOMPARE(value, expected);
        else
            QVERIFY2(std::abs(value - expected) <= 1e-9 * std::max(1.0, std::abs(expected)),
                     qPrintable(QString::number(value, 'g', 17)));
    }

    // The rows also fix which error wins when several could apply. The messages are compared
    // whole, down to the spaces and the quotation marks of the language.
    void refusesWithTheUsersMessage_data() {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("french");
        QTest::addColumn<QString>("english");
        const QByteArray one = bytes({1});
        QTest::newRow("empty") << "" << one << "Formule incomplète"
                               << "Incomplete formula";
        QTest::newRow("only spaces") << "   " << one << "Formule incomplète"
                                     << "Incomplete formula";
        QTest::newRow("ends in an operator") << "A*4.34-" << one << "Formule incomplète"
                                             << "Incomplete formula";
        // Nothing follows the parenthesis, so an operand is missing and the formula is incomplete.
        // With "(A+1" the inside is whole and only the closing sign is missing, hence the other
        // message.
        QTest::newRow("opening parenthesis alone") << "(" << one << "Formule incomplète"
                                                   << "Incomplete formula";
        QTest::newRow("unclosed parenthesis") << "(A+1" << one << "Parenthèse manquante"
                                              << "Missing parenthesis";
        QTest::newRow("one of two unclosed") << "((A)*2" << one << "Parenthèse manquante"
                                             << "Missing parenthesis";
        // B is the byte at index 1, and the reply holds index 0 only.
        QTest::newRow("second byte of a one-byte reply") << "A+B" << one << "Réponse trop courte"
                                                         << "Response too short";
        QTest::newRow("any byte of an empty reply") << "A" << QByteArray() << "Réponse trop courte"
                                                    << "Response too short";
        // A is already a whole formula here; what is left over makes the formula invalid, and the
        // message quotes all of it.
        QTest::newRow("stray closing parenthesis") << "A)" << one << "Formule invalide : A)"
                                                   << "Invalid formula: A)";
        // The two spaces after the colon are both wanted: one belongs to the message, the other is
        // the formula's own leading space.
        QTest::newRow("number then letter, quoted as stored") << " 2 A" << one << "Formule invalide :  2 A"
                                                              << "Invalid formula:  2 A";
        QTest::newRow("number ending in a point") << "A*1." << one << "Formule invalide : A*1."
                                                  << "Invalid formula: A*1.";
        QTest::newRow("number with two points") << "1.2.3" << one << "Formule invalide : 1.2.3"
                                                << "Invalid formula: 1.2.3";
        QTest::newRow("decimal comma") << "A*4,34" << one << "Formule invalide : A*4,34"
                                       << "Invalid formula: A*4,34";
        // Where an operand should start, a bad character is named by itself. After a complete
        // number, as in "1.2.3", the whole formula is quoted instead.
        QTest::newRow("point at the start of a number") << "A*.5" << one << "Caractère inattendu « . »"
                                                        << "Unexpected character “.”";
        QTest::newRow("letter after H") << "I" << one << "Caractère inattendu « I »"
                                        << "Unexpected character “I”";
        QTest::newRow("quoted as written, not upper-cased") << "A+x" << one << "Caractère inattendu « x »"
                                                            << "Unexpected character “x”";
        QTest::newRow("tab") << "A+\tA" << one << "Caractère inattendu « \t »"
                             << "Unexpected character “\t”";
        // The number ends at 1, and the e left behind is treated like the letter in " 2 A".
        QTest::newRow("no exponent") << "1e5" << one << "Formule invalide : 1e5"
                                     << "Invalid formula: 1e5";
        // U+0661 is the Arabic-Indic digit one. Qt's Unicode-aware QChar::isDigit() accepts it, so
        // a digit test built on that would let it through.
        QTest::newRow("a digit that is not ASCII") << "A+\u0661" << one << "Caractère inattendu « \u0661 »"
                                                   << "Unexpected character “\u0661”";
        QTest::newRow("a full-width letter") << "\uFF21" << one << "Caractère inattendu « \uFF21 »"
                                             << "Unexpected character “\uFF21”";
        // In a QString this character takes two UTF-16 units; quoting only the unit at the failing
        // position would put half a character in the message.
        QTest::newRow("a character outside the basic plane, whole")
            << "A+\U0001F600" << one << "Caractère inattendu « \U0001F600 »"
            << "Unexpected character “\U0001F600”";
        // The parentheses are never closed, so without the nesting bound the answer would be a
        // missing parenthesis. The depth must be refused first, and as an ordinary error.
        const QString deepOpen = repeated("(", 10000) + QStringLiteral("A");
        QTest::newRow("ten thousand opening parentheses")
            << deepOpen << one << (QStringLiteral("Formule invalide : ") + deepOpen)
            << (QStringLiteral("Invalid formula: ") + deepOpen);
        // Apart from its depth this is a sound formula, so only the bound can refuse it.
        const QString deepMinus = repeated("-", 10000) + QStringLiteral("A");
        QTest::newRow("ten thousand minus signs")
            << deepMinus << one << (QStringLiteral("Formule invalide : ") + deepMinus)
            << (QStringLiteral("Invalid formula: ") + deepMinus);
        // The parentheses balance, which leaves the depth as the only reason to refuse.
        const QString overBound = repeated("(", kMaxFormulaNesting + 1) + QStringLiteral("A") +
                                  repeated(")", kMaxFormulaNesting + 1);
        QTest::newRow("one level beyond the bound")
            << overBound << one << (QStringLiteral("Formule invalide : ") + overBound)
            << (QStringLiteral("Invalid formula: ") + overBound);
    }

    void refusesWithTheUsersMessage() {
        QFETCH(QString, formula);
        QFETCH(QByteArray, reply);
        QFETCH(QString, french);
        QFETCH(QString, english);
        for (const auto& [language, expected] :
             {std::pair{QStringLiteral("fr"), french}, {QStringLiteral("en"), english}}) {
            // Set before evaluate() and still in force when message() is called, so the test does
            // not depend on which of the two picks the language.
            applyLanguage(language);
            // Stays in place if evaluate() returns normally, so a formula wrongly accepted fails
            // the comparison below with a readable text.
            QString message = QStringLiteral("(no failure)");
            try {
                evaluate(formula, reply);
            } catch (const FormulaError& e) {
                message = e.message();
            }
            QCOMPARE(message, expected);
        }
    }
};

QEM_TEST_MAIN(TestFormula)
#include "test_formula.moc"
