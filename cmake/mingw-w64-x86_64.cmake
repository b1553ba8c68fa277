# Cross-compiling for 64-bit Windows with mingw-w64 (the POSIX-threads
# flavour of Debian's g++-mingw-w64-x86-64-posix). Built programs are run
# through wine, so that ctest runs the Windows tests here.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One static executable: no DLLs but the system's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(ZEMVAR_WINE NAMES wine wine64 REQUIRED)
# Debian's wine has no preloader to keep the addresses every Windows process
# needs (0x7ff00000 to 0x7ffe1000) free before it starts: its loader sits at
# 0x7d000000 and the kernel puts the loader's heap a random distance above it,
# now and then right there, and the process dies before its program starts
# ("failed to map the shared user data", unseen under WINEDEBUG=-all). That
# is about one start in a few thousand, and a test run starts some thousands,
# so wine runs with the layout fixed, the heap just above the loader.
find_program(ZEMVAR_SETARCH setarch REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZEMVAR_SETARCH} --addr-no-randomize ${ZEMVAR_WINE})
