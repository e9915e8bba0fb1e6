# Run by CPack on its staging folder before it makes the package: a Debian
# package holds its manual pages and its changelog compressed with gzip -9n,
# which leaves no name or time in the file, so that the same page gives the
# same bytes; and its programs without the compilers' .comment section.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
file(GLOB pages "${staged}/share/man/man1/*.1" "${staged}/share/doc/vxtract/changelog")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9n ${page} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${page}")
  endif()
endforeach()
file(GLOB programs "${staged}/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND objcopy --remove-section=.comment ${program} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "objcopy failed on ${program}")
  endif()
endforeach()
