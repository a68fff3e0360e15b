# zq_type_library(<out var> <idl file> [HEADER <header var>] [NAME <name>] [FLAGS <widl flags>...]):
# compiles an IDL file into a type library with the cross widl (Windows builds only), for
# embedding as a TYPELIB resource; with HEADER also the C++ header of its interfaces and
# GUIDs (define INITGUID in one source before including it). NAME names the library file
# (default: the IDL's name), so one IDL can give several libraries with their own FLAGS. widl reads Wine's IDL files and finds stdole2.tlb
# for importlib in Wine's library folder.
function(zq_type_library out idl)
  cmake_parse_arguments(T "" "HEADER;NAME" "FLAGS" ${ARGN})
  get_filename_component(name ${idl} NAME_WE)
  if(T_NAME)
    set(name ${T_NAME})
  endif()
  set(tlb ${CMAKE_CURRENT_BINARY_DIR}/${name}.tlb)
  if(ZQ_WINDOWS32)
    set(stdole /usr/lib/i386-linux-gnu/wine/i386-windows)
  else()
    set(stdole /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
  endif()
  set(widl ${ZQ_MINGW_TRIPLE}-widl -I/usr/include/wine/wine/windows -L${stdole})
  add_custom_command(OUTPUT ${tlb}
    COMMAND ${widl} ${T_FLAGS} -t -o ${tlb} ${idl}
    DEPENDS ${idl}
    COMMENT "widl ${name}.idl")
  set(${out} ${tlb} PARENT_SCOPE)
  if(T_HEADER)
    set(header ${CMAKE_CURRENT_BINARY_DIR}/${name}.h)
    add_custom_command(OUTPUT ${header}
      COMMAND ${widl} ${T_FLAGS} -h -H ${header} ${idl}
      DEPENDS ${idl}
      COMMENT "widl ${name}.idl (header)")
    set(${T_HEADER} ${header} PARENT_SCOPE)
  endif()
endfunction()
