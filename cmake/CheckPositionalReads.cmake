# Fails when a source file reads a value by a number written in the code,
# `q.value(3)` or `list->value(0)`: rows are read by column name through
# db::Columns or db::field, and other lists by a named position. Run as:
#   cmake -DSOURCE_DIR=<src> [-DALLOW=<glob,glob,...>] -P CheckPositionalReads.cmake
# SOURCE_DIR is searched for .cpp and .h files. The table definitions
# (db/TableDef*), which map positions to names once, may read by number;
# ALLOW adds files that may, as globs relative to SOURCE_DIR ("*" stays
# within one folder).
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
string(REPLACE "," ";" allowed "db/TableDef*,${ALLOW}")
set(read "(\\.|->)value\\([ \t]*[0-9]+[ \t]*\\)")

file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
list(SORT files)
set(errors "")
set(count 0)
foreach(f ${files})
  set(skip FALSE)
  foreach(glob ${allowed})
    string(REPLACE "." "\\." pattern "${glob}")
    string(REPLACE "*" "[^/]*" pattern "${pattern}")
    if(f MATCHES "^${pattern}$")
      set(skip TRUE)
    endif()
  endforeach()
  if(skip)
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${f} hits REGEX "${read}")
  if(hits)
    list(LENGTH hits n)
    math(EXPR count "${count} + ${n}")
    string(APPEND errors "  ${f}: ${n}\n")
  endif()
endforeach()
if(errors)
  message(FATAL_ERROR "${count} reads by a written number (name the column with db::Columns or db::field):\n${errors}")
endif()
