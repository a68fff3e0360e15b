# JNI headers for both builds, the Java stand-ins and JNI tests run in a real JVM.
find_package(Java 17 REQUIRED COMPONENTS Development)
include(UseJava)
get_filename_component(ZQ_JDK_HOME ${Java_JAVAC_EXECUTABLE} DIRECTORY)
get_filename_component(ZQ_JDK_HOME ${ZQ_JDK_HOME} DIRECTORY)
# javac is usually a link into the JDK; follow it to the real home.
file(REAL_PATH ${Java_JAVAC_EXECUTABLE} zq_javac_real)
get_filename_component(ZQ_JDK_HOME ${zq_javac_real} DIRECTORY)
get_filename_component(ZQ_JDK_HOME ${ZQ_JDK_HOME} DIRECTORY)

add_library(zq_jni INTERFACE)
if(ZQ_WINDOWS)
  target_include_directories(zq_jni SYSTEM INTERFACE ${CMAKE_SOURCE_DIR}/cmake/jni-windows ${ZQ_JDK_HOME}/include)
else()
  target_include_directories(zq_jni SYSTEM INTERFACE ${ZQ_JDK_HOME}/include ${ZQ_JDK_HOME}/include/linux)
endif()
add_library(zq::jni ALIAS zq_jni)

set(ZQ_JAVA ${Java_JAVA_EXECUTABLE})

# zq_add_jni_test(<name> MAIN <class> JARS <jar-target>... LIBS <native-target>... LABELS ...
#                 [ARGS ...] [JVM_ARGS ...])
# Runs a Java test program with -Xcheck:jni; any JNI warning fails it. Linux build only:
# there is no Windows JVM on the build machine.
function(zq_add_jni_test name)
  if(ZQ_WINDOWS)
    return()
  endif()
  cmake_parse_arguments(T "" "MAIN" "JARS;LIBS;LABELS;ARGS;JVM_ARGS;ENV" ${ARGN})
  set(cp "")
  foreach(j IN LISTS T_JARS)
    get_target_property(jar ${j} JAR_FILE)
    list(APPEND cp ${jar})
  endforeach()
  list(JOIN cp ":" cp)
  set(env ${T_ENV} "ZQ_JAVA=${ZQ_JAVA}")
  zq_registry_env(env ${name})
  if(ZQ_SANITIZE)
    list(APPEND env "ZQ_PRELOAD=${ZQ_LIBASAN}:${ZQ_LIBUBSAN}")
  endif()
  add_test(NAME ${name}
           COMMAND ${CMAKE_SOURCE_DIR}/cmake/run-jni-test
                   -Djava.library.path=${ZQ_OUTPUT_DIR}:${ZQ_POSIX_OUTPUT_DIR} ${T_JVM_ARGS} -cp ${cp} ${T_MAIN} ${T_ARGS})
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS};jvm" ENVIRONMENT "${env}")
  foreach(l IN LISTS T_LIBS)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "ZQ_LIB_${l}=$<TARGET_FILE:${l}>")
  endforeach()
endfunction()
