#pragma once

#include <QRect>
#include <functional>

class QPainter;
class QRegion;

// Qt's raster engine hands a fill of 96 rows or more to its thread pool and
// waits for it, unless the fill is a plain blit under a rectangular clip. For
// the small areas a dashboard frame repaints, that hand-off costs more than
// the fill itself (at 1920×1080 about a quarter of the demo's processor
// time). `draw` is run once per band of fewer rows across `area` (in the
// painter's coordinates, before any rotation `draw` applies), clipped to it:
// each fill stays on the painting thread, and the pixels are the same. The
// count is of spans, not rows: an antialiased edge that runs along a row
// splits it into a span a pixel, so what is drawn in bands should not be
// antialiased.
void paintInBands(QPainter& painter, const QRect& area, const std::function<void()>& draw);

// `draw` once per rectangle of `area`, clipped to it: an image drawn without
// a turn is then a plain blit (the first rule above), wherever it falls.
void paintPerRect(QPainter& painter, const QRegion& area, const std::function<void()>& draw);
