# Drawing surfaces, images, pointer state and the clock under the GUI toolkit: GDI on
# Windows, a software backend with GDI's pixel rules everywhere else.
# platform::moduleInstanceHandle() (plomtrill-platform-module) is linked by the final binary.
if(WIN32)
  add_library(plomtrill-platform-drawing STATIC
    win32/surface.cpp
    win32/input.cpp
    win32/clock.cpp)
  target_link_libraries(plomtrill-platform-drawing PUBLIC gdi32 user32)
else()
  add_library(plomtrill-platform-drawing STATIC
    soft/surface.cpp
    soft/input.cpp
    soft/clock.cpp)
endif()
target_include_directories(plomtrill-platform-drawing PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(plomtrill-platform-drawing PUBLIC plomtrill-resources)
