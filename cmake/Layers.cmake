# One static library per area of src/. An area lists the areas it USES; it
# links them and may include their headers and those of the areas they use
# in turn, nothing else. The include check runs before the area compiles, so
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
  add_library(quorvel_${name} STATIC ${sources} ${A_EXTRA})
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
