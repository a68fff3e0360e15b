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

# Deliverables land in one folder per build: build/<preset>/out.
set(ZQ_OUTPUT_DIR ${CMAKE_BINARY_DIR}/out)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${ZQ_OUTPUT_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${ZQ_OUTPUT_DIR})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
# Windows DLLs are called by their plain names (nativeinvoke.dll, not libnativeinvoke.dll).
if(ZQ_WINDOWS)
  set(CMAKE_SHARED_LIBRARY_PREFIX "")
  set(CMAKE_SHARED_MODULE_PREFIX "")
endif()

# zq_deliverable(<target>): a shipped file, listed by the main job.
set_property(GLOBAL PROPERTY ZQ_DELIVERABLES "")
function(zq_deliverable target)
  set_property(GLOBAL APPEND PROPERTY ZQ_DELIVERABLES ${target})
endfunction()

# zq_deliverable_file(<path>): a shipped file made by a custom command (cross builds).
set_property(GLOBAL PROPERTY ZQ_DELIVERABLE_FILES "")
function(zq_deliverable_file path)
  set_property(GLOBAL APPEND PROPERTY ZQ_DELIVERABLE_FILES ${path})
endfunction()

function(zq_write_deliverable_list)
  get_property(targets GLOBAL PROPERTY ZQ_DELIVERABLES)
  set(lines "")
  foreach(t IN LISTS targets)
    string(APPEND lines "$<TARGET_FILE:${t}>\n")
  endforeach()
  get_property(files GLOBAL PROPERTY ZQ_DELIVERABLE_FILES)  # built by custom commands
  foreach(f IN LISTS files)
    string(APPEND lines "${f}\n")
  endforeach()
  file(GENERATE OUTPUT ${ZQ_OUTPUT_DIR}/deliverables.txt CONTENT "${lines}")
endfunction()
