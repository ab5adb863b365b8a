# The commands that typotrip installs, and their manual pages: one list for
# the install rules and for the tests that check an installed tree. It only
# sets variables and defines functions, so every directory that needs them
# includes it.
include(GNUInstallDirs)

# The programs, by target name.
set(TYPOTRIP_PROGRAMS digraph-log typo-origins typo-ascii log-project typo-restore tail-split typo-pack typo-unpack typo-reapply)
# One section 1 page per command, and the overview in section 7.
set(TYPOTRIP_MAN1_PAGES)
foreach(command IN LISTS TYPOTRIP_PROGRAMS)
  list(APPEND TYPOTRIP_MAN1_PAGES ${command}.1)
endforeach()
set(TYPOTRIP_MAN7_PAGES typotrip.7)
set(TYPOTRIP_MAN_DIR "${PROJECT_SOURCE_DIR}/man")

# typotrip_installed_files(VAR)
# Every file that an install puts down, relative to the prefix.
function(typotrip_installed_files files_var)
  set(files)
  foreach(command IN LISTS TYPOTRIP_PROGRAMS)
    list(APPEND files "${CMAKE_INSTALL_BINDIR}/${command}")
  endforeach()
  foreach(page IN LISTS TYPOTRIP_MAN1_PAGES)
    list(APPEND files "${CMAKE_INSTALL_MANDIR}/man1/${page}")
  endforeach()
  foreach(page IN LISTS TYPOTRIP_MAN7_PAGES)
    list(APPEND files "${CMAKE_INSTALL_MANDIR}/man7/${page}")
  endforeach()
  list(APPEND files "${CMAKE_INSTALL_DOCDIR}/copyright" "${CMAKE_INSTALL_DOCDIR}/changelog")
  set(${files_var} ${files} PARENT_SCOPE)
endfunction()
