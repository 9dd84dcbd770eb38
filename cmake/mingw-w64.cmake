# Cross-compiling for 64-bit Windows with Debian's mingw-w64, against the Qt
# that scripts/win_qt.sh builds (pass its prefix as CMAKE_PREFIX_PATH). The
# -posix compilers: Qt needs the C++ threads the default win32 model lacks.
# Debian's own Qt 6 tools (moc, rcc) serve as host tools; they are the same
# Qt version, since win_qt.sh builds from qt6-base-dev's source.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(DORVELLA_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${DORVELLA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DORVELLA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${DORVELLA_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${DORVELLA_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

set(QT_HOST_PATH /usr CACHE PATH "Host Qt for moc and rcc")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "Host Qt's CMake packages")

# The tests run under Wine (tests/windows/wine.cmake gives them its prefix and paths).
find_program(DORVELLA_WINE wine64 PATHS /usr/lib/wine)
if(DORVELLA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine_test.sh)
endif()
