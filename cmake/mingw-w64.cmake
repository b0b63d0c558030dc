# What both Windows builds share: the MinGW-w64 compilers for the target named by the file that
# includes this one, and a static link, so that each DLL and df1host.exe need nothing beyond
# KERNEL32 and the C runtime that every Windows system has.
#
# The including file sets DF1_MINGW_TARGET (the compilers' prefix) and DF1_MINGW_PROCESSOR.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${DF1_MINGW_PROCESSOR})

set(CMAKE_C_COMPILER ${DF1_MINGW_TARGET}-gcc)
set(CMAKE_CXX_COMPILER ${DF1_MINGW_TARGET}-g++)
set(CMAKE_RC_COMPILER ${DF1_MINGW_TARGET}-windres)

# Programs run during the build come from the build machine; nothing else is looked for there.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# A Release build leaves out the symbols and the debugging sections of the runtime's objects.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")

# Release at -O2 rather than CMake's -O3: GCC 12 at -O3 reports false -Wrestrict overlaps inside
# std::string.
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG" CACHE STRING "Flags for a Release build")
