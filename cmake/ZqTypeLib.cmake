# zq_type_library(<out var> <idl file>): compiles an IDL file into a type library with
# the cross widl (Windows builds only), for embedding as a TYPELIB resource. widl reads
# Wine's IDL files and finds stdole2.tlb for importlib in Wine's library folder.
function(zq_type_library out idl)
  get_filename_component(name ${idl} NAME_WE)
  set(tlb ${CMAKE_CURRENT_BINARY_DIR}/${name}.tlb)
  if(ZQ_WINDOWS32)
    set(stdole /usr/lib/i386-linux-gnu/wine/i386-windows)
  else()
    set(stdole /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
  endif()
  add_custom_command(OUTPUT ${tlb}
    COMMAND ${ZQ_MINGW_TRIPLE}-widl -I/usr/include/wine/wine/windows -L${stdole} -t -o ${tlb} ${idl}
    DEPENDS ${idl}
    COMMENT "widl ${name}.idl")
  set(${out} ${tlb} PARENT_SCOPE)
endfunction()
