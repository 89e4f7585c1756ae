# The include check on a small tree: an order rule that includes a window
# header, or a window that runs SQL itself, fails; the same tree without
# those includes passes. Run as: cmake -DCHECK=<CheckLayers.cmake> -DWORK=<dir> -P
set(src ${WORK}/src)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${src}/base/Money.h "#pragma once\n")
file(WRITE ${src}/order/ui/Grid.h "#pragma once\n#include \"base/Money.h\"\n")
file(WRITE ${src}/order/Rules.cpp "#include \"order/Rules.h\"\n#include \"base/Money.h\"\n#include <QString>\n")
file(WRITE ${src}/order/Rules.h "#pragma once\n")

function(check area allowed forbid expect_ok expect_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${src} -DAREA=${area} -DALLOWED=${allowed}
                          -DFORBID=${forbid} -P ${CHECK}
                  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${area} should pass, got:\n${err}")
  endif()
  if(NOT expect_ok AND rc EQUAL 0)
    message(FATAL_ERROR "${area} should fail naming '${expect_text}'")
  endif()
  if(NOT expect_ok AND NOT err MATCHES "${expect_text}")
    message(FATAL_ERROR "${area} failed without naming '${expect_text}':\n${err}")
  endif()
endfunction()

check(order base "" TRUE "")
check(order/ui "order,base" QSqlQuery TRUE "")

# A rule that reaches up into the windows.
file(APPEND ${src}/order/Rules.cpp "#include \"order/ui/Grid.h\"\n")
check(order base "" FALSE "order/Rules.cpp includes \"order/ui/Grid.h\": order may not use order/ui")
# A window that runs its own SQL.
file(APPEND ${src}/order/ui/Grid.h "#include <QSqlQuery>\n")
check(order/ui "order,base" QSqlQuery FALSE "order/ui/Grid.h includes <QSqlQuery>")
# An area not listed as used, even a lower one.
check(order/ui "order" "" FALSE "order/ui may not use base")
