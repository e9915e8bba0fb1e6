# The codec libraries of the Windows build, all linked statically: zlib from
# Debian's libz-mingw-w64-dev, and libFLAC, libzstd and liblzma as
# tools/build_windows_deps.sh builds them into VXTRACT_WINDOWS_DEPS.
# Gives vxtract_codec_libraries: the targets that code using them links.

set(VXTRACT_WINDOWS_DEPS ${CMAKE_BINARY_DIR}/deps/prefix CACHE PATH
  "Where tools/build_windows_deps.sh installed the codec libraries for Windows")

# Without this FindZLIB takes the import library, and the program would need
# zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

# Imported by hand rather than through the libraries' own CMake packages, so
# that nothing of their link interface (libssp, -Wl,-Bdynamic) comes along.
function(vxtract_import_codec name file)
  set(library ${VXTRACT_WINDOWS_DEPS}/lib/${file})
  if(NOT EXISTS ${library})
    message(FATAL_ERROR "${library} is missing: run tools/build_windows_deps.sh "
      "(tools/build_windows.sh runs it), or set VXTRACT_WINDOWS_DEPS to its prefix")
  endif()
  add_library(vxtract::${name} STATIC IMPORTED)
  set_target_properties(vxtract::${name} PROPERTIES
    IMPORTED_LOCATION ${library}
    INTERFACE_INCLUDE_DIRECTORIES ${VXTRACT_WINDOWS_DEPS}/include
    INTERFACE_COMPILE_DEFINITIONS "${ARGN}")
endfunction()

# Their headers declare the functions as imported from a DLL unless told.
vxtract_import_codec(flac libFLAC.a FLAC__NO_DLL)
vxtract_import_codec(zstd libzstd.a)
vxtract_import_codec(lzma liblzma.a LZMA_API_STATIC)

set(vxtract_codec_libraries ZLIB::ZLIB vxtract::flac vxtract::zstd vxtract::lzma)
