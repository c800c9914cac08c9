# The x86_64 Windows target: see mingw-toolchain.cmake.
set(PLOMTRILL_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
