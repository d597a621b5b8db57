#pragma once

#include <QString>

// Loads Orbitron and Rajdhani: from QEM_FONTS_DIR when set, else the copies
// built into the program. Returns false, after one warning line, when they are
// missing: the system sans-serif is used instead.
bool loadFonts();

// The family names to use: the loaded fonts, or the system sans-serif.
QString titleFamily();
QString bodyFamily();
