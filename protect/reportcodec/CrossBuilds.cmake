# reportcodec for Linux i386 and PowerPC 64 (big-endian) with Debian's cross compilers, and
# a check program per build that runs under qemu-user. Each build's check output must
# equal the native one byte for byte.
add_executable(reportcodec_cross_check_native ${CMAKE_CURRENT_SOURCE_DIR}/tests/reportcodec_cross_check.cpp)
target_link_libraries(reportcodec_cross_check_native PRIVATE zq_reportcodec_logic)
set_target_properties(reportcodec_cross_check_native PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

set(zq_cross_flags -std=c++20 -O2 -Wall -Wextra -Wno-unused-parameter -Werror
    -I${CMAKE_CURRENT_SOURCE_DIR}/reportcodec -I${CMAKE_CURRENT_SOURCE_DIR}/tests)
set(zq_cross_checks "")
foreach(arch IN ITEMS i386 ppc64)
  if(arch STREQUAL i386)
    set(triple i686-linux-gnu)
  else()
    set(triple powerpc64-linux-gnu)
  endif()
  find_program(zq_cross_cxx_${arch} ${triple}-g++)
  if(NOT zq_cross_cxx_${arch})
    message(FATAL_ERROR "${triple}-g++ is missing: run scripts/install-deps")
  endif()
  set(lib ${ZQ_POSIX_OUTPUT_DIR}/linux-${arch}/libreportcodec.so)
  set(check ${CMAKE_BINARY_DIR}/tests/reportcodec_cross_check_${arch})
  add_custom_command(OUTPUT ${lib}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ZQ_POSIX_OUTPUT_DIR}/linux-${arch}
    COMMAND ${zq_cross_cxx_${arch}} ${zq_cross_flags} -fPIC -shared -fvisibility=hidden
            -I${CMAKE_SOURCE_DIR}/common/include -isystem ${ZQ_JDK_HOME}/include -isystem ${ZQ_JDK_HOME}/include/linux
            ${ZQ_REPORTCODEC_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/reportcodec/reportcodec_jni.cpp -o ${lib}
    DEPENDS ${ZQ_REPORTCODEC_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/reportcodec/reportcodec_jni.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/reportcodec/report_decoder.h ${CMAKE_CURRENT_SOURCE_DIR}/reportcodec/report_key.h
    COMMENT "reportcodec for Linux ${arch}")
  add_custom_command(OUTPUT ${check}
    COMMAND ${zq_cross_cxx_${arch}} ${zq_cross_flags} -static
            ${CMAKE_CURRENT_SOURCE_DIR}/tests/reportcodec_cross_check.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/reportcodec/report_decoder.cpp -o ${check}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/reportcodec_cross_check.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/reportcodec/report_decoder.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/reportcodec/report_decoder.h ${CMAKE_CURRENT_SOURCE_DIR}/tests/xtea_producer.h
    COMMENT "reportcodec check program for Linux ${arch}")
  add_custom_target(reportcodec_linux_${arch} ALL DEPENDS ${lib} ${check})
  zq_deliverable_file(${lib})
  list(APPEND zq_cross_checks ${arch}=${check})
endforeach()

zq_add_script_test(reportcodec_cross_builds
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/reportcodec_cross_check.sh
          $<TARGET_FILE:reportcodec_cross_check_native> ${ZQ_POSIX_OUTPUT_DIR} ${zq_cross_checks}
  LABELS reportcodec)
