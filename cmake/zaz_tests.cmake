# zaz_gtest(<name> SOURCES <file>... [LIBS <library>...] [LABELS <label>...]
#           [LOCKS <lock>...] [TIMEOUT <seconds>] [DEFINES <definition>...] [PROGRAM])
#
# One GoogleTest program whose tests ctest discovers, with their labels (what `ctest -L`
# selects by), resource locks (the servers they take turns on: `xserver`, `compositor`) and
# timeout. PROGRAM: the tests start the real zaz, named to them as ZAZ_BINARY, and the
# program is built before them.
include_guard(GLOBAL)
include(GoogleTest)

# zaz_program_under_test(<target>): <target> starts the real zaz, named to it as ZAZ_BINARY,
# and zaz is built before it (the tests, their kit and the figure programs).
function(zaz_program_under_test target)
  target_compile_definitions(${target} PRIVATE ZAZ_BINARY="$<TARGET_FILE:zaz>")
  add_dependencies(${target} zaz)
endfunction()

function(zaz_gtest name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "PROGRAM" "TIMEOUT" "SOURCES;LIBS;LABELS;LOCKS;DEFINES")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest_main)
  if(arg_DEFINES)
    target_compile_definitions(${name} PRIVATE ${arg_DEFINES})
  endif()
  if(arg_PROGRAM)
    zaz_program_under_test(${name})
  endif()
  set(properties)
  if(arg_TIMEOUT)
    list(APPEND properties TIMEOUT ${arg_TIMEOUT})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_tests
                       PROPERTIES ${properties})
  if(NOT arg_LABELS AND NOT arg_LOCKS)
    return()
  endif()
  # Lists do not pass through gtest_discover_tests' PROPERTIES (it splits them): labels and
  # locks are set once ctest has read the discovered tests.
  set(set "")
  if(arg_LABELS)
    string(APPEND set " LABELS \"${arg_LABELS}\"")
  endif()
  if(arg_LOCKS)
    string(APPEND set " RESOURCE_LOCK \"${arg_LOCKS}\"")
  endif()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${file} "if(${name}_tests)\n"
                     "  set_tests_properties(\${${name}_tests} PROPERTIES${set})\n" "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
