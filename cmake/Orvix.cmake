# Helpers shared by the targets of the console.

# orvix_add_library(<name> [DEPS ...] [EXTRA_DIRS ...]): a static library of
# every source below the calling folder (and below each extra folder). Sources are picked up by glob so that new classes need no
# list edits; CONFIGURE_DEPENDS re-runs the glob when files come and go.
function(orvix_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE;EXTRA_DIRS" ${ARGN})
  set(patterns)
  foreach(dir ${CMAKE_CURRENT_SOURCE_DIR} ${ARG_EXTRA_DIRS})
    list(APPEND patterns ${dir}/*.cpp ${dir}/*.h ${dir}/*.ui ${dir}/*.qrc)
  endforeach()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${patterns})
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  add_library(${name} STATIC ${srcs})
  # Every folder holding a header is an include folder, so classes are
  # included by file name wherever they live below the library.
  set(header_dirs ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/..)
  foreach(src ${srcs})
    if(src MATCHES "\\.h$")
      get_filename_component(dir ${src} DIRECTORY)
      list(APPEND header_dirs ${dir})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES header_dirs)
  target_include_directories(${name} PUBLIC ${header_dirs})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# orvix_add_test(<name> SOURCES ... [LIBS ...] [LABEL unit|link|gui|media]
#                [TIMEOUT seconds] [XVFB])
# One Qt Test executable, registered with CTest. Tests run offscreen unless
# XVFB is given, in which case they run under xvfb-run with a 1920x1080 screen.
function(orvix_add_test name)
  cmake_parse_arguments(ARG "XVFB" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    set(ARG_LABEL unit)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE orvix_testsupport Qt5::Test ${ARG_LIBS})
  if(ARG_XVFB)
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1920x1080x24"
             $<TARGET_FILE:${name}>)
    set(platform xcb)
  else()
    add_test(NAME ${name} COMMAND ${name})
    set(platform offscreen)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=${platform};ORVIX_SOURCE_DIR=${PROJECT_SOURCE_DIR};ORVIX_PROGRAM_DIR=${ORVIX_PROGRAM_DIR};ORVIX_TOOLS_DIR=${CMAKE_BINARY_DIR}/tools")
endfunction()
