#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace quorvel::integration {

// The pharmacy systems exchange files in the Windows ANSI code page
// (Windows-1252). Qt 6 has no codec for it, so the mapping lives here.

// Every byte maps to exactly one character. The five bytes that the code
// page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 control
// characters of the same value, as Windows itself does, so that any file
// survives a round trip.
QString fromAnsi(QByteArrayView bytes);

// Characters the code page cannot hold become '?', as Windows writes them.
QByteArray toAnsi(QStringView text);

// True when every character of the text has a byte of its own.
bool isAnsiRepresentable(QStringView text);

// Splits a text file into lines: a line ends at LF, and a CR right before
// the LF is dropped. A last line without an ending counts; an empty tail
// after the last LF does not.
QStringList ansiLines(QByteArrayView bytes);

} // namespace quorvel::integration
