#pragma once

// QCOMPARE cannot take JSON values: their implicit conversions make QtTest's
// overloads ambiguous. These compare their text, so a failure shows both.

#include <QString>
#include <QTest>
#include <nlohmann/json.hpp>

#ifndef QEM_COMPARE_JSON
#define QEM_COMPARE_JSON(actual, expected)                                                                   \
    QCOMPARE(QString::fromStdString(nlohmann::ordered_json(actual).dump()),                                  \
             QString::fromStdString(nlohmann::ordered_json(expected).dump()))
#endif
