# Install rules and the Debian package. Included at the end of the top-level
# CMakeLists.txt, once every program target has been defined.
include(TypotripCommands)

install(TARGETS ${TYPOTRIP_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

list(TRANSFORM TYPOTRIP_MAN1_PAGES PREPEND "${TYPOTRIP_MAN_DIR}/" OUTPUT_VARIABLE typotrip_man1_files)
list(TRANSFORM TYPOTRIP_MAN7_PAGES PREPEND "${TYPOTRIP_MAN_DIR}/" OUTPUT_VARIABLE typotrip_man7_files)
install(FILES ${typotrip_man1_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${typotrip_man7_files} DESTINATION ${CMAKE_INSTALL_MANDIR}/man7)

set(TYPOTRIP_PACKAGE_MAINTAINER "typotrip maintainers <maintainers@typotrip.invalid>"
    CACHE STRING "Maintainer of the Debian package, who signs its changelog: a name and an address in angle brackets")

# The copyright file (machine-readable, as Debian reads it) and the changelog,
# whose newest entry must be the project's version.
set(TYPOTRIP_PACKAGING_DIR "${PROJECT_SOURCE_DIR}/packaging")
file(STRINGS "${TYPOTRIP_PACKAGING_DIR}/changelog.in" typotrip_changelog_top LIMIT_COUNT 1)
if(NOT typotrip_changelog_top MATCHES "^typotrip \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "the newest entry of packaging/changelog.in is not version ${PROJECT_VERSION}: "
                      "${typotrip_changelog_top}")
endif()

configure_file("${TYPOTRIP_PACKAGING_DIR}/changelog.in" "${PROJECT_BINARY_DIR}/changelog" @ONLY)
install(FILES "${TYPOTRIP_PACKAGING_DIR}/copyright" "${PROJECT_BINARY_DIR}/changelog"
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# What an install puts down, one path a line relative to the prefix: the list
# that the checks of an installed tree and of the package compare against.
typotrip_installed_files(typotrip_installed_files)
list(JOIN typotrip_installed_files "\n" typotrip_installed_lines)
file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/typotrip-installed-files.txt" CONTENT "${typotrip_installed_lines}\n")

# The Debian package: `cpack -G DEB` in the build folder.
# Values reach CPackConfig.cmake as written here, quotes and backslashes too.
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME typotrip)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${TYPOTRIP_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
# The long description, in lines short enough for a package manager's screen.
set(CPACK_PACKAGE_DESCRIPTION [[
typotrip carries a UTF-8 text with typographic punctuation through a
pure-ASCII form of itself and back, byte for byte. En and em dashes and
single and double quotation marks are written in the ASCII form as the
digraphs -- == `` '' <" and ">; small logs of the characters 0 and 1 record
which digraphs were typographic, so that the original text is rebuilt
exactly.

typo-pack and typo-unpack make the whole trip in one command each, and
typo-reapply carries the typography across an edit of the ASCII form. The
filters typo-ascii, typo-origins, digraph-log, log-project and typo-restore
and the tool tail-split are its single steps. The programs take file names
(and typo-reapply one option): no configuration, no environment variables.]])
set(CPACK_STRIP_FILES ON)
# The manual pages and the changelog are compressed in the tree installed for
# the package only: a plain install keeps them as they are.
set(CPACK_PRE_BUILD_SCRIPTS "${TYPOTRIP_PACKAGING_DIR}/compress-docs.cmake")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TYPOTRIP_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Depends field comes from the libraries the programs link, as
# dpkg-shlibdeps (package dpkg-dev) finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
find_program(TYPOTRIP_DPKG_SHLIBDEPS dpkg-shlibdeps)
mark_as_advanced(TYPOTRIP_DPKG_SHLIBDEPS)
if(NOT TYPOTRIP_DPKG_SHLIBDEPS)
  message(STATUS "dpkg-shlibdeps not found (package dpkg-dev): a Debian package made here lists no dependencies")
endif()
# A cross build's package is for the toolchain's architecture. dpkg-shlibdeps
# follows the programs' libraries only where dpkg has that architecture's C
# library (libc6:ARCH, a multiarch install), and is then told the
# architecture; Debian's cross C library (/usr/TRIPLET) is no package of that
# architecture, and the build machine's own libraries must not be taken for
# the target's, so without libc6:ARCH the package lists no dependencies.
if(CMAKE_CROSSCOMPILING AND TYPOTRIP_DEBIAN_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "${TYPOTRIP_DEBIAN_ARCH}")
  execute_process(COMMAND dpkg-query -W "-f=\${db:Status-Status}" "libc6:${TYPOTRIP_DEBIAN_ARCH}"
                  OUTPUT_VARIABLE typotrip_target_libc ERROR_QUIET)
  if(typotrip_target_libc STREQUAL "installed")
    file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake"
         CONTENT "set(ENV{DEB_HOST_ARCH} \"${TYPOTRIP_DEBIAN_ARCH}\")\n")
    set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake")
  else()
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
    message(STATUS "libc6:${TYPOTRIP_DEBIAN_ARCH} is not installed: the ${TYPOTRIP_DEBIAN_ARCH} package "
                   "made here lists no dependencies")
  endif()
endif()

# A source package holds the sources only, without build trees.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_IGNORE_FILES "/\\.git/" "/\\.git$" "/build/")

include(CPack)
