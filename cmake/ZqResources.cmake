# Language resource libraries: PE DLLs holding only a string table, built with the
# mingw-w64 resource compiler for both builds (the Linux platform layer maps them as data).
if(ZQ_WINDOWS32)
  set(zq_res_prefix i686-w64-mingw32)
else()
  set(zq_res_prefix x86_64-w64-mingw32)
endif()
find_program(ZQ_WINDRES ${zq_res_prefix}-windres REQUIRED)
find_program(ZQ_RES_LINKER NAMES ${zq_res_prefix}-gcc ${zq_res_prefix}-gcc-posix REQUIRED)

# zq_add_resource_library(<target> RC <file.rc> OUTPUT <path of the DLL> [DELIVERABLE]
#                         [DEPENDS <files the .rc includes>...])
# The DLL has no code and no entry point. Relative OUTPUT paths are under the output folder.
function(zq_add_resource_library target)
  cmake_parse_arguments(R "DELIVERABLE" "RC;OUTPUT" "DEPENDS" ${ARGN})
  get_filename_component(rc ${R_RC} ABSOLUTE)
  if(IS_ABSOLUTE ${R_OUTPUT})
    set(dll ${R_OUTPUT})
  else()
    set(dll ${ZQ_OUTPUT_DIR}/${R_OUTPUT})
  endif()
  get_filename_component(dll_dir ${dll} DIRECTORY)
  set(obj ${CMAKE_CURRENT_BINARY_DIR}/${target}.res.o)
  add_custom_command(
    OUTPUT ${dll}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dll_dir}
    COMMAND ${ZQ_WINDRES} -c 65001 -O coff -i ${rc} -o ${obj}
    COMMAND ${ZQ_RES_LINKER} -shared -nostdlib -s -Wl,-e,0 -Wl,--no-insert-timestamp ${obj} -o ${dll}
    DEPENDS ${rc} ${R_DEPENDS}
    COMMENT "Resource library ${dll}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${dll})
  set_target_properties(${target} PROPERTIES ZQ_RESOURCE_FILE ${dll})
  if(R_DELIVERABLE)
    set_property(GLOBAL APPEND PROPERTY ZQ_DELIVERABLE_FILES ${dll})
  endif()
endfunction()
