# Fails when a source file of one area includes a header of an area it may
# not use. Run as:
#   cmake -DSOURCE_DIR=<src> -DAREA=<folder> -DALLOWED=<folder,folder,...>
#         [-DFORBID=<header,...>] [-DSTAMP=<file>] -P CheckLayers.cmake
# AREA is a folder under SOURCE_DIR ("order", "order/ui"); its files are the
# .cpp and .h directly in it. An include names an area by its folder: the
# header "order/ui/Grid.h" belongs to "order/ui". Includes that are not a
# file under SOURCE_DIR (Qt, generated files) are not checked, except the
# system headers FORBID names ("QSqlQuery" for windows, which get their data
# from the stores).
string(REPLACE "," ";" allowed "${ALLOWED}")
string(REPLACE "," ";" forbidden "${FORBID}")
list(APPEND allowed ${AREA})
file(GLOB files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${AREA}/*.cpp ${SOURCE_DIR}/${AREA}/*.h)
set(errors "")
foreach(f ${files})
  foreach(header ${forbidden})
    file(STRINGS ${SOURCE_DIR}/${f} hits REGEX "^[ \t]*#[ \t]*include[ \t]*<${header}>")
    if(hits)
      string(APPEND errors "  ${f} includes <${header}>: ${AREA} may not use it\n")
    endif()
  endforeach()
  file(STRINGS ${SOURCE_DIR}/${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
    if(NOT header MATCHES "/" OR NOT EXISTS ${SOURCE_DIR}/${header})
      continue()
    endif()
    get_filename_component(target ${header} DIRECTORY)
    list(FIND allowed "${target}" found)
    if(found EQUAL -1)
      string(APPEND errors "  ${f} includes \"${header}\": ${AREA} may not use ${target}\n")
    endif()
  endforeach()
endforeach()
if(errors)
  message(FATAL_ERROR "Layering broken (see cmake/Layers.cmake for who may use whom):\n${errors}")
endif()
if(STAMP)
  file(TOUCH ${STAMP})
endif()
