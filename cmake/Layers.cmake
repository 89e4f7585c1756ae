# One object library per area of src/. An area lists the areas it USES; it
# takes their include folders and libraries and may include their headers and
# those of the areas they use in turn, nothing else. The include check runs before the area compiles, so
# an include against the layering fails the build. An area can only use
# areas declared before it, so the areas form no cycle.
set(QUORVEL_LAYER_CHECK ${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake)

function(quorvel_area name)
  cmake_parse_arguments(A "" "FOLDER" "USES;LIBS;EXTRA;FORBID" ${ARGN})
  if(NOT A_FOLDER)
    set(A_FOLDER ${name})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/src/${A_FOLDER}/*.cpp ${CMAKE_SOURCE_DIR}/src/${A_FOLDER}/*.h)
  add_library(quorvel_${name} OBJECT ${sources} ${A_EXTRA})
  set_property(GLOBAL APPEND PROPERTY QUORVEL_AREAS quorvel_${name})
  string(REPLACE ";" ", " uses_text "${A_USES}")
  set_property(GLOBAL APPEND PROPERTY QUORVEL_AREA_GRAPH "${name} -> ${uses_text}")
  target_include_directories(quorvel_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)

  set(allowed "")
  foreach(used ${A_USES})
    if(NOT TARGET quorvel_${used})
      message(FATAL_ERROR "Area ${name} uses ${used}, which is not declared before it")
    endif()
    target_link_libraries(quorvel_${name} PUBLIC quorvel_${used})
    get_property(reach GLOBAL PROPERTY QUORVEL_REACH_${used})
    list(APPEND allowed ${reach})
  endforeach()
  target_link_libraries(quorvel_${name} PUBLIC ${A_LIBS})
  list(APPEND allowed ${A_FOLDER})
  list(REMOVE_DUPLICATES allowed)
  set_property(GLOBAL PROPERTY QUORVEL_REACH_${name} ${allowed})

  string(REPLACE ";" "," allowed_arg "${allowed}")
  string(REPLACE ";" "," forbid_arg "${A_FORBID}")
  set(stamp ${CMAKE_BINARY_DIR}/layers/${name}.checked)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}/src -DAREA=${A_FOLDER}
            -DALLOWED=${allowed_arg} -DFORBID=${forbid_arg} -DSTAMP=${stamp} -P ${QUORVEL_LAYER_CHECK}
    DEPENDS ${sources} ${QUORVEL_LAYER_CHECK}
    COMMENT "Checking the includes of src/${A_FOLDER}"
    VERBATIM)
  add_custom_target(quorvel_${name}_layers DEPENDS ${stamp})
  add_dependencies(quorvel_${name} quorvel_${name}_layers)
endfunction()

# The areas' objects are compiled once and linked three ways: the program
# takes them all directly (one self-contained executable, which the folder
# installation's self-update replaces as one file); the tools, tests and
# benchmarks link two shared libraries, the rules (`quorvel_core`) and the
# windows on top of them (`quorvel_ui`), so that a change in one area relinks
# two libraries instead of every test program.
function(quorvel_link_areas)
  # The areas and what each uses, one line each, lowest first: the picture in
  # docs/DEVELOPING.md is checked against it (tests/layers/check_docs_areas.cmake).
  get_property(graph GLOBAL PROPERTY QUORVEL_AREA_GRAPH)
  string(REPLACE ";" "\n" graph_text "${graph}")
  file(WRITE ${CMAKE_BINARY_DIR}/areas.txt "${graph_text}\n")

  get_property(areas GLOBAL PROPERTY QUORVEL_AREAS)
  set(rules "")
  set(windows "")
  foreach(area ${areas})
    if(area MATCHES "_ui$" OR area STREQUAL "quorvel_widgets")
      list(APPEND windows ${area})
    else()
      list(APPEND rules ${area})
    endif()
  endforeach()
  add_library(quorvel_core_shared SHARED)
  target_link_libraries(quorvel_core_shared PUBLIC ${rules})
  set_target_properties(quorvel_core_shared PROPERTIES OUTPUT_NAME quorvel_core)
  add_library(quorvel_ui_shared SHARED)
  target_link_libraries(quorvel_ui_shared PUBLIC quorvel_core_shared ${windows})
  set_target_properties(quorvel_ui_shared PROPERTIES OUTPUT_NAME quorvel_ui)

  add_library(quorvel_core INTERFACE)
  target_link_libraries(quorvel_core INTERFACE quorvel_core_shared)
  add_library(quorvel_ui INTERFACE)
  target_link_libraries(quorvel_ui INTERFACE quorvel_ui_shared)
endfunction()
