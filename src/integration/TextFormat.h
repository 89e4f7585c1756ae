#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace quorvel::integration {

// Left padding: `fill` in front until the text has `width` characters.
// A longer text is returned whole, never cut.
QString padLeft(const QString &text, int width, QChar fill = QLatin1Char('0'));
// Right padding with blanks; never cuts either.
QString padRight(const QString &text, int width);
// The last four characters, or the whole text when it is shorter.
QString lastFour(const QString &text);
// Only the characters 0 to 9.
QString digitsOnly(QStringView text);
// The text without blanks, tabs or other white space.
QString withoutBlanks(QStringView text);
// Characters of a given run of a fixed-width record: columns count from 1;
// a short line gives a short (or empty) field.
QString field(const QString &line, int firstColumn, int length);

// A decimal number held as its digits, so that no length of input can
// overflow and no digit is lost to binary floating point.
struct DecimalText
{
    bool negative = false;
    QString whole;    // no leading zeros; empty for a zero whole part
    QString fraction; // no trailing zeros

    bool isZero() const { return whole.isEmpty() && fraction.isEmpty(); }
    // Shortest text: "1234", "12,5", "-3", "0".
    QString toShortText(QChar separator = QLatin1Char(',')) const;
    // Rounded to a whole number, halves away from zero: "3", "-4", "0".
    QString roundedWhole() const;
    // Rounded whole number as an integer, when it fits in 64 bits.
    std::optional<qint64> toWhole() const;
};

// Reads "  -0012,50 " style numbers: surrounding blanks, an optional sign,
// digits, and at most one decimal separator with digits around it. No
// thousands separators and no exponent. At least one digit is needed.
std::optional<DecimalText> parseDecimal(QStringView text, QChar separator = QLatin1Char(','));

// Whole number written with at least `digits` digits, zeros in front
// (the "0000000" pattern): 123 gives "0000123". Negative numbers keep
// their sign in front of the zeros.
QString zeroPaddedWhole(const DecimalText &value, int digits);

// A file name made from values that come from outside: path separators
// and characters no file system takes are dropped.
QString safeFileName(const QString &name);

} // namespace quorvel::integration
