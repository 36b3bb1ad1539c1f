# Cross build for Windows (x86_64): the toolchain the package installs, and CTest runs
# the Windows programs under Wine.
include(${CMAKE_CURRENT_LIST_DIR}/package/mingw-w64-x86_64.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
