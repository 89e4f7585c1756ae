#pragma once

#include "base/Money.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quorvel::sync {

// Texts of numbers and dates on the wire. They follow a Portuguese-Brazil
// system whatever the machine's locale: decimal comma, no thousands
// separator, day first.

// "DD/MM/YYYY"; an invalid date gives an empty text.
QString wireDate(const QDate &date);
// "DD/MM/YYYY HH:MM:SS"; an invalid moment gives an empty text.
QString wireDateTime(const QDateTime &moment);
// Strict readers of the two forms above (one or two digit day and month are
// accepted, surrounding blanks are ignored).
std::optional<QDate> parseWireDate(const QString &text);
std::optional<QDateTime> parseWireDateTime(const QString &text);

// Whole number in the pattern "#####0": "3", "-12"; halves away from zero.
QString wireWhole(Money value);
// Fixed decimals with a comma, pattern "#####0.00": "12,50", "0,00".
QString wireAmount(Money value, int decimals = 2);
// Shortest text with a comma: "1234,5", "300".
QString wireShortAmount(Money value);

// Reads a number the way the client accepts it from the server: a JSON
// number, or a text with a decimal comma or point (no thousands separator),
// blanks around it ignored. Anything else (null, empty text, bool, object)
// gives nothing.
std::optional<Money> parseWireNumber(const nlohmann::ordered_json &value);
std::optional<Money> parseWireNumber(const QString &text);

// Reads a whole number given as a JSON number or a digits text ("42",
// " 42 ", 42, 42.0); a negative, fractional or non-numeric value gives
// nothing.
std::optional<qint64> parseWireWhole(const nlohmann::ordered_json &value);

// Allocation-free readers of the same forms on UTF-8 text, for bulk data:
// a decimal with a point or a comma (as parseWireNumber), a whole number
// with an optional "-", a "DD/MM/YYYY" date. Blanks around are ignored.
std::optional<Money> parseDecimalText(std::string_view text);
std::optional<qint64> parseWholeText(std::string_view text);
std::optional<QDate> parseDateText(std::string_view text);
// Money::toShortString() as UTF-8: "12.5", "300", "-0.25".
std::string shortDecimalText(Money value);

// Glue between QString and the UTF-8 strings of nlohmann::json.
inline std::string toStd(const QString &text) { return text.toUtf8().toStdString(); }
inline QString fromStd(const std::string &text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The text of a string member, or nothing when the member is missing or not
// a string. `object` may be anything (a non-object gives nothing).
std::optional<QString> stringMember(const nlohmann::ordered_json &object, const char *name);

// The deepest nesting of arrays and objects in a JSON text, found in one
// pass without recursion (brackets inside strings do not count). Readers
// refuse a text nested deeper than kMaxJsonDepth before they build anything
// from it: copying or printing a JSON value recurses once per level.
int jsonNestingDepth(std::string_view text);
inline constexpr int kMaxJsonDepth = 64;

// The position of the quote that closes a JSON string whose text begins at
// `from` (just after its opening quote): the next quote not escaped by an
// odd number of backslashes. npos when the text ends first.
size_t closingQuote(std::string_view text, size_t from);

// The largest answer body the client reads; a longer answer is cut off and
// counts as no answer. The answer of a full synchronisation of the largest
// catalogue is under 10 MB.
inline constexpr qsizetype kMaxAnswerBytes = qsizetype(128) * 1024 * 1024;

// Parses an answer body as the client reads it: a body whose upper-case
// text is "NULL" and a body that does not parse as a JSON object both give
// an empty object, and so does a body nested deeper than kMaxJsonDepth.
nlohmann::ordered_json parseAnswerBody(const QByteArray &body);

} // namespace quorvel::sync
