# Test helpers. Every test carries labels: the deliverable it tests and how it runs
# (unit, jvm, wine, conformance), so `ctest -L tagbridge` runs one component's tests.
# Each test program is one ctest test: under Wine a program starts once, not once per case.
if(ZQ_WINDOWS)
  # GoogleTest is built from Debian's source package with the cross compiler.
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  set(ZQ_GTEST_MAIN GTest::gtest_main)
  if(NOT TARGET GTest::gtest_main)
    add_library(GTest::gtest_main ALIAS gtest_main)
    add_library(GTest::gmock ALIAS gmock)
  endif()
  add_test(NAME wine-prefix COMMAND ${CMAKE_SOURCE_DIR}/cmake/wine-run --prefix ${ZQ_WINEPREFIX}
           $<IF:$<BOOL:${ZQ_WINDOWS32}>,--setup32,--setup>)
  set_tests_properties(wine-prefix PROPERTIES FIXTURES_SETUP wine LABELS "platform;wine;setup" TIMEOUT 600)
else()
  find_package(GTest REQUIRED)
  set(ZQ_GTEST_MAIN GTest::gtest_main)
endif()

# zq_registry_env(<env list var> <test name>): in the Linux build every test gets a
# registry file of its own in the build tree, and a namespace of its own for named kernel
# objects (so that builds and tests running at once do not meet in a named block).
# Windows tests share their Wine prefix's registry, so they take turns
# (zq_wine_test_properties).
function(zq_registry_env var name)
  if(ZQ_LINUX)
    string(MD5 zq_object_namespace "${CMAKE_CURRENT_BINARY_DIR}/${name}")
    string(SUBSTRING ${zq_object_namespace} 0 16 zq_object_namespace)
    set(${var} ${${var}} "ZQ_REGISTRY=${CMAKE_CURRENT_BINARY_DIR}/${name}.registry"
        "ZQ_OBJECT_NAMESPACE=t${zq_object_namespace}" PARENT_SCOPE)
  endif()
endfunction()

# Under Wine every test program shares the prefix's registry and keys such as the bridge
# tree: one at a time, so that no test sees another's keys come and go.
function(zq_wine_test_properties name)
  if(ZQ_WINDOWS)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine RESOURCE_LOCK wine_registry)
    # A folder that sets a lock of its own on the test replaces this one; put it back once
    # the folder is done.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL zq_keep_wine_lock [[${name}]])")
  endif()
endfunction()

function(zq_keep_wine_lock name)
  get_test_property(${name} RESOURCE_LOCK locks)
  if(NOT "wine_registry" IN_LIST locks)
    set_property(TEST ${name} APPEND PROPERTY RESOURCE_LOCK wine_registry)
  endif()
endfunction()

# zq_add_test(<name> SOURCES ... [LIBS ...] LABELS ... [ARGS ...] [ENV ...])
# Builds a GoogleTest program and registers it once; in the Windows build it runs under Wine.
function(zq_add_test name)
  cmake_parse_arguments(T "" "WORKING_DIRECTORY" "SOURCES;LIBS;LABELS;ARGS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} ${ZQ_GTEST_MAIN} GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_test(NAME ${name} COMMAND ${name} ${T_ARGS} WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  set(labels ${T_LABELS} unit)
  zq_registry_env(T_ENV ${name})
  if(ZQ_WINDOWS)
    list(REMOVE_ITEM labels unit)
    list(APPEND labels wine)
  endif()
  zq_wine_test_properties(${name})
  if(ZQ_WINDOWS)
    list(APPEND T_ENV ZQ_EXPECT_GTEST=1)  # see cmake/wine-run
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" ENVIRONMENT "${T_ENV}")
endfunction()

# zq_add_script_test(<name> COMMAND ... LABELS ... [ENV ...]): a test driven by a script.
function(zq_add_script_test name)
  cmake_parse_arguments(T "" "WORKING_DIRECTORY" "COMMAND;LABELS;ENV;DEPENDS" ${ARGN})
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  add_test(NAME ${name} COMMAND ${T_COMMAND} WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  zq_registry_env(T_ENV ${name})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" ENVIRONMENT "${T_ENV}")
  zq_wine_test_properties(${name})
endfunction()

# A virtual display for the tests that show windows (Wine programs, the AWT test): one
# Xvfb per build tree, started by a setup test and stopped by a cleanup test. Xvfb picks
# a free display number itself, so builds running at once never share one; the number
# is read from ZQ_DISPLAY_FILE.
set(ZQ_DISPLAY_DIR ${CMAKE_BINARY_DIR}/virtual-display)
add_test(NAME virtual-display-start COMMAND ${CMAKE_SOURCE_DIR}/cmake/virtual-display start ${ZQ_DISPLAY_DIR})
add_test(NAME virtual-display-stop COMMAND ${CMAKE_SOURCE_DIR}/cmake/virtual-display stop ${ZQ_DISPLAY_DIR})
set_tests_properties(virtual-display-start PROPERTIES FIXTURES_SETUP display LABELS "setup;display" TIMEOUT 60)
set_tests_properties(virtual-display-stop PROPERTIES FIXTURES_CLEANUP display LABELS "setup;display" TIMEOUT 60)

# zq_needs_display(<test>): the test runs with the virtual display.
function(zq_needs_display name)
  set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED display)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "ZQ_DISPLAY_FILE=${ZQ_DISPLAY_DIR}/display")
endfunction()
