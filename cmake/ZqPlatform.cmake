# Which build this is, compiler warnings, sanitizers and where deliverables land.
if(CMAKE_SYSTEM_NAME STREQUAL "Windows")
  set(ZQ_WINDOWS ON)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(ZQ_WINDOWS32 ON)
    set(ZQ_BUILD_NAME windows32)
  else()
    set(ZQ_BUILD_NAME windows)
  endif()
  # Tests run under Wine in a prefix of this build tree's own (created once by a test fixture).
  set(ZQ_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Private Wine prefix for the tests")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/wine-run;--prefix;${ZQ_WINEPREFIX})
  add_compile_definitions(NOMINMAX _WIN32_WINNT=0x0601)
else()
  set(ZQ_LINUX ON)
  set(ZQ_BUILD_NAME linux)
endif()

option(ZQ_WERROR "Treat warnings as errors" OFF)
option(ZQ_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ZQ_BUILD_BENCH "Build the benchmarks" OFF)

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(ZQ_WERROR)
  add_compile_options(-Werror)
endif()
# g++ 12 at -O3 (Release, the benchmarks) reports overlapping copies inside std::string's
# operator+ that cannot happen; its -O2 builds do not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<CONFIG:Release>:-Wno-restrict>)
endif()

if(ZQ_SANITIZE)
  # No vptr check: COM objects are called through vtables built by other modules or by
  # hand (thunks), which carry no C++ type information.
  set(ZQ_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
      -fno-sanitize-recover=undefined)
  add_compile_options(${ZQ_SANITIZER_FLAGS})
  add_link_options(${ZQ_SANITIZER_FLAGS})
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE ZQ_LIBASAN OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libubsan.so
                  OUTPUT_VARIABLE ZQ_LIBUBSAN OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

# Where deliverables land. A Windows build puts everything in build/<preset>/out. The Linux
# build puts its POSIX deliverables (the ones a Unix server ships) in build/<preset>/out and
# the Linux builds of the Windows components, which the JVM tests host over the platform
# layer, in build/<preset>/hosted, beside libzq_platform.so. Build-tree run paths are
# relative to $ORIGIN, so the hosted folder runs wherever it is copied.
# ZQ_OUTPUT_DIR: where a component's files go (hosted in the Linux build);
# ZQ_POSIX_OUTPUT_DIR: where zq_deliverable(<target> POSIX) puts the POSIX deliverables.
set(ZQ_POSIX_OUTPUT_DIR ${CMAKE_BINARY_DIR}/out)
if(ZQ_LINUX)
  set(ZQ_OUTPUT_DIR ${CMAKE_BINARY_DIR}/hosted)
  set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
else()
  set(ZQ_OUTPUT_DIR ${ZQ_POSIX_OUTPUT_DIR})
endif()
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${ZQ_OUTPUT_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${ZQ_OUTPUT_DIR})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
# Windows DLLs are called by their plain names (nativeinvoke.dll, not libnativeinvoke.dll).
if(ZQ_WINDOWS)
  set(CMAKE_SHARED_LIBRARY_PREFIX "")
  set(CMAKE_SHARED_MODULE_PREFIX "")
endif()

# zq_deliverable(<target> [POSIX]): a shipped file, listed by the main job. POSIX marks a
# deliverable of the Unix servers: in the Linux build it lands in ZQ_POSIX_OUTPUT_DIR.
set_property(GLOBAL PROPERTY ZQ_DELIVERABLES "")
function(zq_deliverable target)
  cmake_parse_arguments(D "POSIX" "" "" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY ZQ_DELIVERABLES ${target})
  if(D_POSIX AND ZQ_LINUX)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${ZQ_POSIX_OUTPUT_DIR}
                                               RUNTIME_OUTPUT_DIRECTORY ${ZQ_POSIX_OUTPUT_DIR})
  endif()
endfunction()

# zq_deliverable_file(<path>): a shipped file made by a custom command (cross builds, kits).
set_property(GLOBAL PROPERTY ZQ_DELIVERABLE_FILES "")
function(zq_deliverable_file path)
  set_property(GLOBAL APPEND PROPERTY ZQ_DELIVERABLE_FILES ${path})
endfunction()

# build/<preset>/deliverables.txt: every shipped file of this build, one absolute path a
# line (scripts/main lists them; the Linux build's list includes the platform layer, which
# the hosted folder ships beside its components).
function(zq_write_deliverable_list)
  get_property(targets GLOBAL PROPERTY ZQ_DELIVERABLES)
  if(ZQ_LINUX)
    list(APPEND targets zq_platform)
  endif()
  set(lines "")
  foreach(t IN LISTS targets)
    string(APPEND lines "$<TARGET_FILE:${t}>\n")
  endforeach()
  get_property(files GLOBAL PROPERTY ZQ_DELIVERABLE_FILES)  # built by custom commands
  foreach(f IN LISTS files)
    string(APPEND lines "${f}\n")
  endforeach()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/deliverables.txt CONTENT "${lines}")
  # The list and the README's Deliverables table name the same files.
  get_filename_component(preset ${CMAKE_BINARY_DIR} NAME)
  add_test(NAME deliverables_readme COMMAND ${CMAKE_SOURCE_DIR}/scripts/deliverables --check ${preset} ${CMAKE_BINARY_DIR})
  set_tests_properties(deliverables_readme PROPERTIES LABELS "deliverables;unit")
endfunction()
