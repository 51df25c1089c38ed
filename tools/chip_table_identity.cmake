# The identity of a build's FM chip snapshot tables (host/control/chip_snapshots.h): a hash of
# the contents of every source that shapes the chip's state or the show's run, and of the target
# the engine is compiled for (a chip state's layout differs between them). A table whose identity
# is not the engine's own is refused, so a table left from another build never reaches the chip.
#
# Included by a CMakeLists, this file gives gm_chip_table_identity(); run with cmake -P by the
# command that function adds, it writes the header:
#   cmake -DLIST=FILE -DTARGET=TEXT -DOUT=HEADER -P chip_table_identity.cmake
# LIST holds a line for each source: its name, a space, its path.

if(CMAKE_SCRIPT_MODE_FILE)
  file(STRINGS ${LIST} lines)
  list(SORT lines)
  set(summary "target ${TARGET}\n")
  foreach(line IN LISTS lines)
    string(FIND "${line}" " " space)
    string(SUBSTRING "${line}" 0 ${space} name)
    math(EXPR space "${space} + 1")
    string(SUBSTRING "${line}" ${space} -1 path)
    file(SHA256 ${path} digest)
    string(APPEND summary "${name} ${digest}\n")
  endforeach()
  string(SHA256 identity "${summary}")
  string(SUBSTRING ${identity} 0 16 identity)
  file(WRITE ${OUT}
       "// Written by tools/chip_table_identity.cmake when the program is built: the identity of\n"
       "// this build's FM chip snapshot tables (${TARGET}).\n"
       "#pragma once\n\n#include <cstdint>\n\nnamespace gm {\n"
       "inline constexpr uint64_t kChipTableIdentity = 0x${identity}ULL;\n"
       "} // namespace gm\n")
  return()
endif()

# Generates chip_table_identity.h for `library` (which compiles host/control/chip_snapshots.cpp)
# from the show's sources, the FILES given (the FM core's own) and the TARGET text, again
# whenever one of them changes.
function(gm_chip_table_identity library)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TARGET" "FILES")
  file(GLOB_RECURSE show_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/* ${CMAKE_SOURCE_DIR}/machine/*
       ${CMAKE_SOURCE_DIR}/sound/* ${CMAKE_SOURCE_DIR}/scenes/*)
  # The show's order, and when along it the table's snapshots and scene starts are taken.
  list(APPEND show_sources ${CMAKE_SOURCE_DIR}/driver/demo.h ${CMAKE_SOURCE_DIR}/driver/demo.cpp
       ${CMAKE_SOURCE_DIR}/driver/show_snapshots.h ${CMAKE_SOURCE_DIR}/driver/show_snapshots.cpp)
  # Each source by its path in the source folder, the FM core's by its file name (it is fetched
  # into the build folder): the same sources give the same identity in any folder.
  set(lines "")
  foreach(path IN LISTS show_sources)
    file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${path})
    string(APPEND lines "${name} ${path}\n")
  endforeach()
  foreach(path IN LISTS arg_FILES)
    get_filename_component(name ${path} NAME)
    string(APPEND lines "${name} ${path}\n")
  endforeach()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/chip_table_identity)
  set(list_file ${folder}/sources.txt)
  set(header ${folder}/chip_table_identity.h)
  file(GENERATE OUTPUT ${list_file} CONTENT "${lines}")
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
  add_custom_command(
    OUTPUT ${header}
    COMMAND ${CMAKE_COMMAND} -DLIST=${list_file} "-DTARGET=${arg_TARGET}" -DOUT=${header} -P ${script}
    DEPENDS ${show_sources} ${arg_FILES} ${list_file} ${script}
    COMMENT "Hashing the sources that shape the FM chip's snapshots (${arg_TARGET})"
    VERBATIM)
  target_sources(${library} PRIVATE ${header})
  target_include_directories(${library} PRIVATE ${folder})
endfunction()
