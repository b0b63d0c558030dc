# Cross build for 32-bit Windows (i686) with MinGW-w64: the form that 32-bit hosts load.
set(DF1_MINGW_TARGET i686-w64-mingw32)
set(DF1_MINGW_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
