# The check for reads by a written number, on a small tree: a row read by
# position fails and names its file, whatever the spacing or the object; a
# read by name, a named position and a table definition pass. Run as:
#   cmake -DCHECK=<CheckPositionalReads.cmake> -DWORK=<dir> -P
set(src ${WORK}/src)
file(REMOVE_RECURSE ${WORK})
file(WRITE ${src}/promo/Clean.cpp
  "const int id = c[\"PRODUTO_ID\"];\nq.value(id);\nparts.value(Offset);\nq.value(columns - 1);\nfield(q, \"NOME\");\n")
file(WRITE ${src}/db/TableDefProdutos.cpp "q.value(0);\nq.value(38);\n")

function(check allow expect_ok expect_text)
  set(args -DSOURCE_DIR=${src})
  if(NOT allow STREQUAL "")
    list(APPEND args -DALLOW=${allow})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} ${args} -P ${CHECK} RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(expect_ok AND NOT rc EQUAL 0)
    message(FATAL_ERROR "the tree should pass, got:\n${err}")
  endif()
  if(NOT expect_ok AND rc EQUAL 0)
    message(FATAL_ERROR "the tree should fail naming '${expect_text}'")
  endif()
  if(NOT expect_ok AND NOT err MATCHES "${expect_text}")
    message(FATAL_ERROR "the check failed without naming '${expect_text}':\n${err}")
  endif()
endfunction()

check("" TRUE "")

# Row reads by position, in the forms the code writes them.
file(WRITE ${src}/orders/Titles.cpp "r.emissao = q.value(0).toDate();\nr.valor = q.value( 12 );\n")
file(WRITE ${src}/order/Grid.h "return query->value(3);\n")
check("" FALSE "3 reads by a written number")
check("" FALSE "orders/Titles.cpp: 2")
check("" FALSE "order/Grid.h: 1")

# Files the caller allows pass; the others still fail.
check("orders/*" FALSE "order/Grid.h: 1")
check("orders/*,order/Grid.h" TRUE "")
# Allowing one folder does not allow the folders below it.
file(WRITE ${src}/orders/ui/View.cpp "m.value(1);\n")
check("orders/*,order/Grid.h" FALSE "orders/ui/View.cpp: 1")
