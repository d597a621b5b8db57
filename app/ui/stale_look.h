#pragma once

class QWidget;

// Greys a widget whose figures no longer arrive (the link was lost): they stay
// readable but do not pass for live ones. Cheap while fresh (no effect at all);
// while stale the figures do not change, so the effect rarely repaints.
void setStaleLook(QWidget* widget, bool stale);
bool hasStaleLook(const QWidget* widget);
