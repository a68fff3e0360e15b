# benchmark::benchmark and benchmark::benchmark_main for this build.
# Linux: Debian's package. Windows: a static library built once per build tree from Debian's
# own benchmark source package for the build's mingw triple.
if(TARGET benchmark::benchmark)
  return()
endif()
if(NOT ZQ_WINDOWS)
  find_package(benchmark REQUIRED)
  return()
endif()

include(ExternalProject)
set(zq_benchmark_root ${CMAKE_BINARY_DIR}/benchmark-${ZQ_MINGW_TRIPLE})
execute_process(COMMAND dpkg-query -W -f=\${Version} libbenchmark-dev
                OUTPUT_VARIABLE zq_benchmark_version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
ExternalProject_Add(zq_benchmark_mingw
  PREFIX ${zq_benchmark_root}
  DOWNLOAD_COMMAND ${CMAKE_SOURCE_DIR}/cmake/debian-source ${zq_benchmark_root}/src benchmark ${zq_benchmark_version}
  SOURCE_DIR ${zq_benchmark_root}/src
  CONFIGURE_COMMAND ""
  BUILD_COMMAND ${CMAKE_SOURCE_DIR}/cmake/build-mingw-benchmark ${zq_benchmark_root}/src ${zq_benchmark_root}/build
                ${zq_benchmark_root}/install ${ZQ_MINGW_TRIPLE} ${zq_benchmark_version}
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${zq_benchmark_root}/install/lib/libbenchmark.a ${zq_benchmark_root}/install/lib/libbenchmark_main.a
  EXCLUDE_FROM_ALL TRUE
  LOG_DOWNLOAD ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)
file(MAKE_DIRECTORY ${zq_benchmark_root}/install/include)
find_package(Threads REQUIRED)
add_library(benchmark::benchmark STATIC IMPORTED GLOBAL)
set_target_properties(benchmark::benchmark PROPERTIES
  IMPORTED_LOCATION ${zq_benchmark_root}/install/lib/libbenchmark.a
  INTERFACE_INCLUDE_DIRECTORIES ${zq_benchmark_root}/install/include
  INTERFACE_COMPILE_DEFINITIONS BENCHMARK_STATIC_DEFINE
  INTERFACE_LINK_LIBRARIES "shlwapi;Threads::Threads")
add_dependencies(benchmark::benchmark zq_benchmark_mingw)
add_library(benchmark::benchmark_main STATIC IMPORTED GLOBAL)
set_target_properties(benchmark::benchmark_main PROPERTIES
  IMPORTED_LOCATION ${zq_benchmark_root}/install/lib/libbenchmark_main.a
  INTERFACE_LINK_LIBRARIES benchmark::benchmark)
