# Run by CPack (CPACK_PRE_BUILD_SCRIPTS) on the tree it has installed for the
# package, before it packs it: the manual pages and the changelog are
# compressed as a Debian package has them, with gzip -n9 (no name and no
# time stamp in the header, so the same tree gives the same bytes).
find_program(TYPOTRIP_GZIP gzip REQUIRED)
file(GLOB_RECURSE typotrip_compressed LIST_DIRECTORIES false
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man[1-9]/*.[1-9]"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/typotrip/changelog")
if(NOT typotrip_compressed)
  message(FATAL_ERROR "no manual page or changelog under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(file IN LISTS typotrip_compressed)
  execute_process(COMMAND "${TYPOTRIP_GZIP}" -n9 "${file}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip -n9 ${file} failed")
  endif()
endforeach()
