# What a host-loaded library is built with on Windows, in place of df1_host_library: no "lib"
# prefix, no exception can leave it, and a module-definition file names its exports. There is
# one file per architecture, STEM_x64.def and STEM_x86.def beside the library's sources, because
# Microsoft's compiler decorates the names of 64-bit pointers and references differently.
function(df1_windows_library target def_stem)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(def_file ${CMAKE_CURRENT_SOURCE_DIR}/${def_stem}_x64.def)
  else()
    set(def_file ${CMAKE_CURRENT_SOURCE_DIR}/${def_stem}_x86.def)
  endif()
  target_sources(${target} PRIVATE ${def_file})
  df1_library_code(${target})
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    LINK_DEPENDS ${def_file})
endfunction()
