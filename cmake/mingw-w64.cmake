# Cross-building the Windows program with mingw-w64 on Debian: posix threads (std::thread and
# std::mutex need them), everything linked statically so that the program folder needs no DLL of
# the compiler. The 64-bit tool chain; mingw-w64-i686.cmake sets CORVALT_MINGW_ARCH for the 32-bit one.
set(CMAKE_SYSTEM_NAME Windows)
if(NOT CORVALT_MINGW_ARCH)
  set(CORVALT_MINGW_ARCH x86_64)
endif()
set(CMAKE_SYSTEM_PROCESSOR ${CORVALT_MINGW_ARCH})
set(_triple ${CORVALT_MINGW_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Windows 7 and later: the APIs the adapters use (SRWLOCK, IcmpSendEcho2, SHGetKnownFolderPath).
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601 -DUNICODE -D_UNICODE")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601 -DUNICODE -D_UNICODE")
