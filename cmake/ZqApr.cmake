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
message(FATAL_ERROR "APR for this Windows build is not set up yet")
