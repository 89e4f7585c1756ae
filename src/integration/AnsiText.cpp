/*
 * Converts between Windows-1252 bytes and Qt strings. Bytes below 0x80 and from 0xA0 up pass
 * through unchanged, and the 32 bytes in between come from one table that encoding searches in
 * reverse. ansiLines cuts the raw bytes into lines before decoding each one.
 */
#include "integration/AnsiText.h"

#include <array>

namespace quorvel::integration {

namespace {

// 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, //
};

int ansiByte(char16_t c)
{
    // A character whose code equals its byte needs no lookup; for example U+00E9 becomes byte
    // 0xE9.
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < int(kHigh.size()); ++i) {
        if (kHigh[i] == c)
            return 0x80 + i;
    }
    // -1 marks a character with no byte: toAnsi writes '?' for it and isAnsiRepresentable answers
    // false.
    return -1;
}

} // namespace

QString fromAnsi(QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar *dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        dst[i] = QChar(b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : char16_t(b));
    }
    return out;
}

QByteArray toAnsi(QStringView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const int b = ansiByte(c);
        if (b >= 0) {
            out.append(char(b));
        } else {
            // A surrogate pair is one character and gets one '?'.
            if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            out.append('?');
        }
    }
    return out;
}

bool isAnsiRepresentable(QStringView text)
{
    for (QChar c : text) {
        // Each UTF-16 unit is checked on its own, so any surrogate half makes the text
        // unrepresentable.
        if (ansiByte(c.unicode()) < 0)
            return false;
    }
    return true;
}

QStringList ansiLines(QByteArrayView bytes)
{
    QStringList lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        // next is where the following line starts, just past the LF; with no LF left it is the
        // end. When the data ends in LF, start reaches the size, so the empty tail never yields a
        // line.
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0)
            end = bytes.size();
        qsizetype stop = end;
        if (stop > start && bytes[stop - 1] == '\r')
            --stop;
        lines.append(fromAnsi(bytes.sliced(start, stop - start)));
        start = next;
    }
    return lines;
}

} // namespace quorvel::integration
