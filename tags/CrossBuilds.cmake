# tagbridge-ppc64: the bridge for Linux on PowerPC 64 (big-endian) with Debian's cross
# compiler, and a check program with a fixture tag library that run under qemu-user (no JVM
# exists for that build here).
find_program(zq_tags_ppc64_cxx powerpc64-linux-gnu-g++)
if(NOT zq_tags_ppc64_cxx)
  message(FATAL_ERROR "powerpc64-linux-gnu-g++ is missing: run scripts/install-deps")
endif()
set(src ${CMAKE_CURRENT_SOURCE_DIR})
set(zq_tags_cross_flags -std=c++20 -O2 -Wall -Wextra -Wno-unused-parameter -Werror -DZQUNIX -fPIC
    -I${src}/include -I${src}/tagbridge -I${src}/tests -I${CMAKE_SOURCE_DIR}/tests/jni -I${CMAKE_SOURCE_DIR}/common/include
    -isystem ${ZQ_JDK_HOME}/include -isystem ${ZQ_JDK_HOME}/include/linux)
set(zq_tags_bridge_sources ${src}/tagbridge/tagbridge.cpp ${src}/tagbridge/zqx_objects.cpp
    ${src}/tagbridge/library_cache.cpp ${src}/tagbridge/unix_portapi.cpp ${src}/zqx_helpers.cpp)
file(GLOB zq_tags_headers ${src}/include/*.h ${src}/tagbridge/*.h ${src}/tests/*.h ${CMAKE_SOURCE_DIR}/tests/jni/*.h)

set(lib ${ZQ_POSIX_OUTPUT_DIR}/linux-ppc64/libtagbridge-ppc64.so)
set(check ${CMAKE_BINARY_DIR}/tests/tagbridge_cross_check_ppc64)
set(fixture ${CMAKE_BINARY_DIR}/tests/tagfixtures/ppc64/libzqxfixture.so)
add_custom_command(OUTPUT ${lib}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZQ_POSIX_OUTPUT_DIR}/linux-ppc64
  COMMAND ${zq_tags_ppc64_cxx} ${zq_tags_cross_flags} -shared -fvisibility=hidden -fvisibility-inlines-hidden
          -Wl,-soname,libtagbridge-ppc64.so ${zq_tags_bridge_sources} -ldl -o ${lib}
  DEPENDS ${zq_tags_bridge_sources} ${zq_tags_headers}
  COMMENT "tagbridge for Linux PowerPC 64")
add_custom_command(OUTPUT ${check}
  COMMAND ${zq_tags_ppc64_cxx} ${zq_tags_cross_flags} -rdynamic ${src}/tests/cross_check.cpp
          ${zq_tags_bridge_sources} -ldl -o ${check}
  DEPENDS ${src}/tests/cross_check.cpp ${zq_tags_bridge_sources} ${zq_tags_headers}
  COMMENT "tagbridge check program for Linux PowerPC 64")
# The fixture takes the helpers from the program that loads it, as from the bridge.
add_custom_command(OUTPUT ${fixture}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tests/tagfixtures/ppc64
  COMMAND ${zq_tags_ppc64_cxx} ${zq_tags_cross_flags} -shared ${src}/tests/fixtures/zqx_fixture_tag.cpp -o ${fixture}
  DEPENDS ${src}/tests/fixtures/zqx_fixture_tag.cpp ${zq_tags_headers}
  COMMENT "fixture tag library for Linux PowerPC 64")
add_custom_target(tagbridge_linux_ppc64 ALL DEPENDS ${lib} ${check} ${fixture})
zq_deliverable_file(${lib})

zq_add_script_test(tagbridge_ppc64
  COMMAND ${src}/tests/cross_check.sh ${check} ${fixture} ${lib}
  LABELS tagbridge)
