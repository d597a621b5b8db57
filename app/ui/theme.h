#pragma once

#include <QColor>
#include <QFont>

class QApplication;

// The program's single dark look. Colours carry meaning: every screen takes
// them from here.
namespace theme {

inline const QColor background{0x06, 0x07, 0x0A};
inline const QColor panel{0x11, 0x14, 0x1A};
inline const QColor text{0xF2, 0xF4, 0xF7};
inline const QColor secondaryText{0x8A, 0x93, 0xA3};
inline const QColor accent{0xFF, 0x5A, 0x1F};
inline const QColor live{0x3D, 0xDC, 0x97};
inline const QColor connecting{0xFF, 0xB0, 0x20};
inline const QColor error{0xFF, 0x3B, 0x3B};
inline const QColor idle{0x4A, 0x51, 0x60};

// The same colours by what they mean on the screens' cards and gauges.
inline const QColor accentLight{0xFF, 0x8A, 0x4C};
inline const QColor alert = error;
inline const QColor warning = connecting;
inline const QColor good = live;
inline const QColor muted = secondaryText;
inline const QColor dim = idle;
// Quiet text (module names, explanations, sources, empty values): as quiet as
// the look allows while it stays readable, at least 4.5:1 on every panel.
// `dim` itself is for shapes and disabled controls only.
inline const QColor dimText{0x7B, 0x86, 0x9F};

// What text is drawn in, and what it is drawn on: each pair reads at 4.5:1 or
// more (checked by the theme's tests).
inline const QColor kTextColours[] = {text,        secondaryText, dimText,    accent,
                                      accentLight, live,          connecting, error};
// The panels' plain fill, its lit top (Card's sheen) and the window.
inline const QColor kTextSurfaces[] = {background, panel, panel.lighter(112)};

// A colour at the given opacity (0…1).
QColor faded(const QColor& colour, qreal opacity);

// Titles, buttons and figures.
QFont titleFont(qreal pointSize, QFont::Weight weight = QFont::Bold);
// Body text.
QFont bodyFont(qreal pointSize, QFont::Weight weight = QFont::Medium);
// Measured values read at a glance (speed, rpm, ethanol content, tiles, counts,
// scales): the body face's figures, whose zero is a plain oval at every weight,
// where the title face's slashed zero reads as a "no entry" sign in large bold
// figures. Set larger so that its capitals stand as tall as the title face's
// at the same size. Identifiers (VIN, codes) keep the title face: its slashed
// zero tells 0 from O.
QFont figureFont(qreal pointSize, QFont::Weight weight = QFont::Bold);
// The same at a size in pixels, for gauges that size their texts by their own size.
QFont figurePixelFont(qreal pixels, QFont::Weight weight = QFont::Bold);
// `font` at a size in pixels (at least one): gauges size their texts by their own size.
QFont pixelFont(QFont font, qreal pixels);

// Dark palette, body font and base style sheet for the whole application.
void apply(QApplication& app);

} // namespace theme
