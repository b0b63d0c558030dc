# A Windows file's version resource: RC_FILE, which defines the file's own description and names
# and includes packaging/windows/version_info.rc, built into TARGET. The resource is compiled in
# an object library of its own, so that the target's compiler options (a library's
# -fno-exceptions) do not reach the resource compiler.
function(df1_version_resource target rc_file)
  add_library(${target}_version OBJECT ${rc_file})
  target_include_directories(${target}_version PRIVATE
    ${PROJECT_SOURCE_DIR}/packaging/windows
    ${PROJECT_BINARY_DIR}/generated)
  set_source_files_properties(${rc_file} PROPERTIES OBJECT_DEPENDS
    "${PROJECT_SOURCE_DIR}/packaging/windows/version_info.rc;${PROJECT_BINARY_DIR}/generated/df1_version.h")
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_version>)
endfunction()
