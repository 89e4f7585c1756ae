#pragma once

#include <QColor>
#include <QString>

namespace quorvel {

// Colour names of the settings ("clWhite", "clSkyBlue"...) or numbers
// (decimal, or "$00BBGGRR" hexadecimal, blue in the high byte). Anything
// else gives white; `ok` tells whether the text was a colour.
QColor colorFromSetting(const QString &text, bool *ok = nullptr);

} // namespace quorvel
