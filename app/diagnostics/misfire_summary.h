#pragma once

#include "diagnostics/misfire_count.h"

#include <QList>
#include <optional>

// How the misfire panel lays out and judges the counters, apart from the widgets.

// The highest cylinder reported, or 8 when there is no counter yet.
int misfireCylinderCount(const QList<MisfireCount>& counts);

// The count a full bar stands for: the highest current count, at least 10.
int misfireScale(const QList<MisfireCount>& counts);

// The cylinders of bank 1 (odd numbers) or bank 2 (even numbers) up to `cylinders`.
QList<int> bankCylinders(int bank, int cylinders);

// Current misfires of every cylinder together.
int misfireTotal(const QList<MisfireCount>& counts);

// The cylinder with the most misfires (the lowest number among equals);
// nothing while no cylinder misfires.
std::optional<int> worstCylinder(const QList<MisfireCount>& counts);

enum class MisfireLevel {
    none,   // no misfire
    some,   // misfires, not alarming
    severe, // the worst cylinder, above 4 misfires
};
MisfireLevel misfireLevel(int cylinder, int count, std::optional<int> worst);

// The share of a cell a count's bar fills: count / scale within 0.05 … 1;
// 0 for no misfire (the cell then shows only a stub).
double misfireBarFraction(int count, int scale);

// The counter of `cylinder`, when the list has one.
std::optional<MisfireCount> misfireOf(const QList<MisfireCount>& counts, int cylinder);
