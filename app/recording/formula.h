#pragma once

#include "core/app_error.h"

#include <QByteArray>
#include <QString>

// A formula of a custom channel could not be evaluated on a reply: a syntax
// error, or a byte the reply does not have. The message is in the user's
// language.
class FormulaError : public AppError {
public:
    using AppError::AppError;
};

// Deeper nesting of "(" and unary "-" than this is refused as an invalid
// formula: real formulas nest two or three levels, and the evaluator recurses.
inline constexpr int kMaxFormulaNesting = 64;

// Turns the data bytes of a service-22 reply into a value with a channel's
// formula: + - * / with the usual precedence (left-associative), unary minus,
// parentheses, the bytes A to H (lower case too) and decimal numbers written
// with a point. Spaces are ignored. The text is parsed anew on every call.
// Division follows floating-point rules: a result that is not finite is
// returned, not refused. Throws FormulaError.
double evaluate(const QString& formula, const QByteArray& bytes);
