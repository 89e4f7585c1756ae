#pragma once

#include <QString>

class QAbstractItemView;

// The texts the program's grids bring with them (search box, empty grid,
// grouping, filters, delete question), in the program's own translation
// table under the context "QuorvelGrid", like the standard controls' texts.
namespace quorvel::grid {

// The Portuguese text of a grid text given by its source text; the source
// itself when the table has none.
QString text(const char *source);

inline QString searchPrompt() { return text("Type text to search..."); }
inline QString emptyMark() { return text("<No data to display>"); }

// Shows the empty mark in the middle of the view while its model has no
// rows. The view's model must be set first.
void showEmptyMark(QAbstractItemView *view);

} // namespace quorvel::grid
