# The hardening that Debian's build flags give a package: checked string and
# memory functions where the build optimises, and every symbol bound at start
# with its relocations read-only. The flags a packager sets in CPPFLAGS are
# honoured as CMake honours CXXFLAGS and LDFLAGS.
if(WIN32 OR APPLE)
  return()
endif()
if(DEFINED ENV{CPPFLAGS} AND NOT "$ENV{CPPFLAGS}" STREQUAL "")
  add_compile_options("SHELL:$ENV{CPPFLAGS}")
endif()
if(NOT "$ENV{CPPFLAGS} ${CMAKE_CXX_FLAGS}" MATCHES "_FORTIFY_SOURCE" AND NOT VXTRACT_SANITIZE)
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
add_link_options(LINKER:-z,relro LINKER:-z,now)
