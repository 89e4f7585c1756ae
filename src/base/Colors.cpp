/*
 * Turns colour settings into QColor: a case-insensitive name from a fixed table, or a number in
 * hexadecimal or decimal, both read as 0x00BBGGRR. Unknown or out-of-range text yields white and
 * clears the optional ok flag.
 */
#include "base/Colors.h"

#include <QHash>

namespace quorvel {

namespace {

// Low byte is red, high byte blue: 0xF0CAA6 gives red 0xA6, green 0xCA, blue 0xF0.
QColor fromBgr(quint32 value)
{
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

const QHash<QString, quint32> &namedColors()
{
    // Values are 0x00BBGGRR, as the settings store them.
    static const QHash<QString, quint32> names = {
        {QStringLiteral("clblack"), 0x000000},     {QStringLiteral("clmaroon"), 0x000080},
        {QStringLiteral("clgreen"), 0x008000},     {QStringLiteral("clolive"), 0x008080},
        {QStringLiteral("clnavy"), 0x800000},      {QStringLiteral("clpurple"), 0x800080},
        {QStringLiteral("clteal"), 0x808000},      {QStringLiteral("clgray"), 0x808080},
        {QStringLiteral("clgrey"), 0x808080},      {QStringLiteral("clsilver"), 0xC0C0C0},
        {QStringLiteral("clred"), 0x0000FF},       {QStringLiteral("cllime"), 0x00FF00},
        {QStringLiteral("clyellow"), 0x00FFFF},    {QStringLiteral("clblue"), 0xFF0000},
        {QStringLiteral("clfuchsia"), 0xFF00FF},   {QStringLiteral("claqua"), 0xFFFF00},
        {QStringLiteral("clltgray"), 0xC0C0C0},    {QStringLiteral("cldkgray"), 0x808080},
        {QStringLiteral("clwhite"), 0xFFFFFF},     {QStringLiteral("clmoneygreen"), 0xC0DCC0},
        {QStringLiteral("clskyblue"), 0xF0CAA6},   {QStringLiteral("clcream"), 0xF0FBFF},
        {QStringLiteral("clmedgray"), 0xA4A0A0},   {QStringLiteral("clwebwhitesmoke"), 0xF5F5F5},
        {QStringLiteral("clbtnface"), 0xF0F0F0},   {QStringLiteral("clwindow"), 0xFFFFFF},
        {QStringLiteral("clwindowtext"), 0x000000}, {QStringLiteral("clhighlight"), 0xD77800},
        {QStringLiteral("clhighlighttext"), 0xFFFFFF}, {QStringLiteral("clinfobk"), 0xE1FFFF},
        {QStringLiteral("clgradientactivecaption"), 0xEAD1B9}, {QStringLiteral("clgradientinactivecaption"), 0xF2E4D7},
        {QStringLiteral("clactivecaption"), 0xD1B499}, {QStringLiteral("clinactivecaption"), 0xDBCDBF},
        {QStringLiteral("clmenu"), 0xF0F0F0},      {QStringLiteral("clbtnshadow"), 0xA0A0A0},
        {QStringLiteral("clbtnhighlight"), 0xFFFFFF}, {QStringLiteral("clgraytext"), 0x6D6D6D},
    };
    return names;
}

} // namespace

QColor colorFromSetting(const QString &input, bool *ok)
{
    const QString text = input.trimmed();
    // Assumed valid until every form has failed.
    if (ok)
        *ok = true;
    // Names match after trimming and lowercasing, so " clSkyBlue " finds "clskyblue".
    const auto it = namedColors().constFind(text.toLower());
    if (it != namedColors().constEnd())
        return fromBgr(it.value());
    bool number = false;
    qint64 value = 0;
    // "$" or a case-insensitive "0x" prefix means hexadecimal, anything else decimal: "$0000FF"
    // and "255" both give 255, which is pure red.
    if (text.startsWith(QLatin1Char('$')))
        value = text.mid(1).toLongLong(&number, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toLongLong(&number, 16);
    else
        value = text.toLongLong(&number, 10);
    // Negatives and values above 24 bits are refused, so "-1" or "$1000000" gives white with ok
    // false.
    if (number && value >= 0 && value <= 0xFFFFFF)
        return fromBgr(quint32(value));
    if (ok)
        *ok = false;
    return QColor(Qt::white);
}

} // namespace quorvel
