# zq::apr: APR and APR-util for this build.
# Linux: Debian's packages. 32-bit Windows: static libraries built once per build tree from
# Debian's own apr and apr-util source packages for the build's mingw triple.
if(TARGET zq_apr)
  return()
endif()
add_library(zq_apr INTERFACE)
add_library(zq::apr ALIAS zq_apr)
find_package(Threads REQUIRED)

if(NOT ZQ_WINDOWS)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ZQ_APR REQUIRED IMPORTED_TARGET apr-1 apr-util-1)
  target_link_libraries(zq_apr INTERFACE PkgConfig::ZQ_APR Threads::Threads)
  return()
endif()

include(ExternalProject)
set(zq_apr_root ${CMAKE_BINARY_DIR}/apr-${ZQ_MINGW_TRIPLE})
foreach(package libapr1-dev libaprutil1-dev)
  execute_process(COMMAND dpkg-query -W -f=\${Version} ${package}
                  OUTPUT_VARIABLE zq_version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(zq_${package}_version ${zq_version})
endforeach()
ExternalProject_Add(zq_apr_mingw
  PREFIX ${zq_apr_root}
  DOWNLOAD_COMMAND ${CMAKE_SOURCE_DIR}/cmake/debian-source ${zq_apr_root}/src/apr apr ${zq_libapr1-dev_version}
           COMMAND ${CMAKE_SOURCE_DIR}/cmake/debian-source ${zq_apr_root}/src/apr-util apr-util ${zq_libaprutil1-dev_version}
  SOURCE_DIR ${zq_apr_root}/src
  CONFIGURE_COMMAND ""
  BUILD_COMMAND ${CMAKE_SOURCE_DIR}/cmake/build-mingw-apr ${zq_apr_root}/src/apr ${zq_apr_root}/src/apr-util
                ${zq_apr_root}/build ${zq_apr_root}/include ${ZQ_MINGW_TRIPLE}
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${zq_apr_root}/build/libapr-1.a ${zq_apr_root}/build/libaprutil-1.a
  EXCLUDE_FROM_ALL TRUE
  LOG_DOWNLOAD ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)
file(MAKE_DIRECTORY ${zq_apr_root}/include)
foreach(lib apr-1 aprutil-1)
  add_library(zq_lib${lib}_mingw STATIC IMPORTED GLOBAL)
  set_target_properties(zq_lib${lib}_mingw PROPERTIES IMPORTED_LOCATION ${zq_apr_root}/build/lib${lib}.a)
endforeach()
target_include_directories(zq_apr SYSTEM INTERFACE ${zq_apr_root}/include)
target_compile_definitions(zq_apr INTERFACE APR_DECLARE_STATIC APU_DECLARE_STATIC)
target_link_libraries(zq_apr INTERFACE zq_libaprutil-1_mingw zq_libapr-1_mingw ws2_32 mswsock iphlpapi rpcrt4 advapi32
                      Threads::Threads)
add_dependencies(zq_apr zq_apr_mingw)
