# zq::crypto: OpenSSL's libcrypto for this build.
# Linux: Debian's package. Windows: Debian has no mingw libcrypto, so it is built here from
# Debian's own openssl source package for the build's mingw triple, once per build tree.
if(TARGET zq_crypto)
  return()
endif()
add_library(zq_crypto INTERFACE)
add_library(zq::crypto ALIAS zq_crypto)

if(NOT ZQ_WINDOWS)
  find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
  target_link_libraries(zq_crypto INTERFACE OpenSSL::Crypto)
  return()
endif()

include(ExternalProject)
set(zq_ossl_root ${CMAKE_BINARY_DIR}/openssl-${ZQ_MINGW_TRIPLE})
execute_process(COMMAND dpkg-query -W -f=\${Version} libssl-dev
                OUTPUT_VARIABLE zq_ossl_version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
ExternalProject_Add(zq_openssl_mingw
  PREFIX ${zq_ossl_root}
  DOWNLOAD_COMMAND ${CMAKE_SOURCE_DIR}/cmake/debian-source ${zq_ossl_root}/src openssl ${zq_ossl_version}
  SOURCE_DIR ${zq_ossl_root}/src
  CONFIGURE_COMMAND ""
  BUILD_COMMAND ${CMAKE_SOURCE_DIR}/cmake/build-mingw-openssl ${zq_ossl_root}/src ${zq_ossl_root}/build
                ${zq_ossl_root}/include ${ZQ_MINGW_TRIPLE}
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${zq_ossl_root}/build/libcrypto.a
  EXCLUDE_FROM_ALL TRUE
  LOG_DOWNLOAD ON LOG_BUILD ON LOG_OUTPUT_ON_FAILURE ON)
file(MAKE_DIRECTORY ${zq_ossl_root}/include)
add_library(zq_libcrypto_mingw STATIC IMPORTED GLOBAL)
set_target_properties(zq_libcrypto_mingw PROPERTIES IMPORTED_LOCATION ${zq_ossl_root}/build/libcrypto.a)
target_include_directories(zq_crypto SYSTEM INTERFACE ${zq_ossl_root}/include)
target_link_libraries(zq_crypto INTERFACE zq_libcrypto_mingw ws2_32 crypt32 advapi32 user32)
add_dependencies(zq_crypto zq_openssl_mingw)
