# Cross-build for 64-bit Windows with Debian's mingw-w64 (POSIX thread model), linked
# statically, with the libraries scripts/windows-deps built into its cache folder.
# Programs run under Wine through scripts/wine-run, so ctest and gtest_discover_tests work.
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# TOOLMGR_MINGW_PREFIX (cache variable or environment) names the library folder.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TOOLMGR_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TOOLMGR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TOOLMGR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TOOLMGR_MINGW_TRIPLET}-windres)

if(NOT TOOLMGR_MINGW_PREFIX)
  if(DEFINED ENV{TOOLMGR_MINGW_PREFIX})
    set(TOOLMGR_MINGW_PREFIX "$ENV{TOOLMGR_MINGW_PREFIX}")
  elseif(DEFINED ENV{XDG_CACHE_HOME})
    set(TOOLMGR_MINGW_PREFIX "$ENV{XDG_CACHE_HOME}/toolmgr/mingw64")
  else()
    set(TOOLMGR_MINGW_PREFIX "$ENV{HOME}/.cache/toolmgr/mingw64")
  endif()
endif()
set(TOOLMGR_MINGW_PREFIX "${TOOLMGR_MINGW_PREFIX}" CACHE PATH "Cross-built libraries")
# try_compile projects see the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TOOLMGR_MINGW_PREFIX)

# Our libraries first, then Debian's mingw-w64 zlib; host folders only for programs.
set(CMAKE_FIND_ROOT_PATH ${TOOLMGR_MINGW_PREFIX} /usr/${TOOLMGR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR}
    "${TOOLMGR_MINGW_PREFIX}/lib/pkgconfig:/usr/${TOOLMGR_MINGW_TRIPLET}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Without -static the programs need libstdc++, libgcc and winpthread DLLs, which Wine does not
# find: the programs would not start.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# One throwaway Wine prefix per build folder.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run --prefix ${CMAKE_BINARY_DIR}/wine
    --cache ${TOOLMGR_MINGW_PREFIX})
