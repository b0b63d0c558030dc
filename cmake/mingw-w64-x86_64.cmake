# Cross build for 64-bit Windows (x86_64) with MinGW-w64.
set(DF1_MINGW_TARGET x86_64-w64-mingw32)
set(DF1_MINGW_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
