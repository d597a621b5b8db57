#include "formula.h"

#include "core/texts.h"

#include <charconv>
#include <limits>
#include <string>
#include <system_error>

namespace {

bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Only the ASCII letters: no other character upper-cases to A..H.
int byteIndex(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'A' && u <= u'H')
        return u - u'A';
    if (u >= u'a' && u <= u'h')
        return u - u'a';
    return -1;
}

class FormulaParser {
public:
    FormulaParser(const QString& formula, const QByteArray& bytes)
        : m_formula(formula), m_text(QString(formula).remove(u' ')), m_bytes(bytes) {}

    double run() {
        const double value = expression();
        if (m_cursor < m_text.size())
            throw invalid();
        return value;
    }

private:
    FormulaError invalid() const {
        return FormulaError(tr(QStringLiteral("Formule invalide : %1"), QStringLiteral("Invalid formula: %1"))
                                .arg(m_formula));
    }

    bool atEnd() const { return m_cursor >= m_text.size(); }
    QChar current() const { return m_text.at(m_cursor); }

    double expression() {
        double value = term();
        while (!atEnd() && (current() == u'+' || current() == u'-')) {
            const bool add = current() == u'+';
            ++m_cursor;
            const double right = term();
            value = add ? value + right : value - right;
        }
        return value;
    }

    double term() {
        double value = factor();
        while (!atEnd() && (current() == u'*' || current() == u'/')) {
            const bool multiply = current() == u'*';
            ++m_cursor;
            const double right = factor();
            value = multiply ? value * right : value / right;
        }
        return value;
    }

    // Nesting only grows through factor(): "(" and unary "-".
    double factor() {
        if (atEnd())
            throw FormulaError(
                tr(QStringLiteral("Formule incomplète"), QStringLiteral("Incomplete formula")));
        const QChar c = current();
        if (c == u'-' || c == u'(') {
            if (m_depth >= kMaxFormulaNesting)
                throw invalid();
            ++m_depth;
            ++m_cursor;
            double value = 0;
            if (c == u'-') {
                value = -factor();
            } else {
                value = expression();
                if (atEnd() || current() != u')')
                    throw FormulaError(
                        tr(QStringLiteral("Parenthèse manquante"), QStringLiteral("Missing parenthesis")));
                ++m_cursor;
            }
            --m_depth;
            return value;
        }
        if (const int index = byteIndex(c); index >= 0) {
            ++m_cursor;
            if (index >= m_bytes.size())
                throw FormulaError(
                    tr(QStringLiteral("Réponse trop courte"), QStringLiteral("Response too short")));
            return double(quint8(m_bytes.at(index)));
        }
        if (isDigit(c))
            return number();
        // A character outside the basic plane is quoted whole, not half of it.
        const qsizetype length =
            c.isHighSurrogate() && m_cursor + 1 < m_text.size() && m_text.at(m_cursor + 1).isLowSurrogate()
                ? 2
                : 1;
        throw FormulaError(
            tr(QStringLiteral("Caractère inattendu « %1 »"), QStringLiteral("Unexpected character “%1”"))
                .arg(m_text.mid(m_cursor, length)));
    }

    // Digits, then optionally a point and digits; a point not followed by a
    // digit is left for the caller (and makes the formula invalid).
    double number() {
        const qsizetype start = m_cursor;
        while (!atEnd() && isDigit(current()))
            ++m_cursor;
        bool wholeIsZero = true;
        for (qsizetype i = start; i < m_cursor; ++i)
            wholeIsZero = wholeIsZero && m_text.at(i) == u'0';
        if (m_cursor + 1 < m_text.size() && current() == u'.' && isDigit(m_text.at(m_cursor + 1))) {
            m_cursor += 2;
            while (!atEnd() && isDigit(current()))
                ++m_cursor;
        }
        // ASCII digits and a point only: the C library's locale plays no part.
        const std::string digits = m_text.mid(start, m_cursor - start).toStdString();
        double value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (error == std::errc::result_out_of_range)
            return wholeIsZero ? 0.0 : std::numeric_limits<double>::infinity();
        if (error != std::errc() || end != digits.data() + digits.size())
            throw invalid();
        return value;
    }

    const QString& m_formula;
    const QString m_text;
    const QByteArray& m_bytes;
    qsizetype m_cursor = 0;
    int m_depth = 0;
};

} // namespace

double evaluate(const QString& formula, const QByteArray& bytes) {
    return FormulaParser(formula, bytes).run();
}
