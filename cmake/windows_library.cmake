# What a host-loaded library is built with on Windows, in place of df1_host_library: no "lib"
# prefix, no exception can leave it, and a module-definition file names its exports. The file is
# made from include/export_names.h (df1_export_file, tools/), one for each architecture, because
# Microsoft's compiler decorates the names of 64-bit pointers and references differently and only
# Borland's 32-bit compiler has names of its own.
function(df1_windows_library target library)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(def_file ${CMAKE_CURRENT_BINARY_DIR}/${library}_x64.def)
    df1_export_file(${library} def-x64 ${def_file})
  else()
    set(def_file ${CMAKE_CURRENT_BINARY_DIR}/${library}_x86.def)
    df1_export_file(${library} def-x86 ${def_file})
  endif()
  target_sources(${target} PRIVATE ${def_file})
  df1_library_code(${target})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    LINK_DEPENDS ${def_file})
endfunction()
