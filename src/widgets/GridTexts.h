#pragma once

#include <QString>

class QAbstractItemView;

// The texts the program's grids bring with them (search box, empty grid,
// grouping, filters, delete question) and their Portuguese wording; the
// program's translator gives them under the context "QuorvelGrid", like the
// standard controls' texts.
namespace quorvel::grid {

// The Portuguese text of a grid text given by its source text; the source
// itself when the table has none.
QString text(const char *source);
// The table's Portuguese text, or nullptr.
const char *translation(const char *source);

inline QString searchPrompt() { return text("Type text to search..."); }
inline QString emptyMark() { return text("<No data to display>"); }

// Shows the empty mark in the middle of the view while its model has no
// rows. The view's model must be set first.
void showEmptyMark(QAbstractItemView *view);

} // namespace quorvel::grid
