# The i686 Windows target: see mingw-toolchain.cmake.
set(PLOMTRILL_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-toolchain.cmake)
