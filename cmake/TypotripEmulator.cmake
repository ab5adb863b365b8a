# Where the built programs are started from. A native build starts them from
# its bin/. A cross build's programs run under CMAKE_CROSSCOMPILING_EMULATOR
# (qemu-user, set by the toolchain file): after every build, emulated-bin.sh
# mirrors bin/ into TYPOTRIP_RUN_BIN_DIR with a wrapper for each program that
# starts it through the emulator, and a copy of each script, which then starts
# the wrappers beside it. Tests, and whoever tries the programs by hand, use
# that folder either way; TYPOTRIP_RUN_PREFIX is the folder that holds it.
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(TYPOTRIP_RUN_PREFIX "${CMAKE_BINARY_DIR}/emulated")
else()
  set(TYPOTRIP_RUN_PREFIX "${CMAKE_BINARY_DIR}")
endif()
set(TYPOTRIP_RUN_BIN_DIR "${TYPOTRIP_RUN_PREFIX}/bin")
set(TYPOTRIP_EMULATED_BIN_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/emulated-bin.sh")

# The executables of `dir` and the folders below it that land in bin/.
function(typotrip_bin_executables dir out_var)
  set(found)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(output ${target} RUNTIME_OUTPUT_DIRECTORY)
    if(type STREQUAL "EXECUTABLE" AND output STREQUAL CMAKE_RUNTIME_OUTPUT_DIRECTORY)
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    typotrip_bin_executables("${subdir}" below)
    list(APPEND found ${below})
  endforeach()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# typotrip_emulated_bin(): in a cross build, the target that makes
# TYPOTRIP_RUN_BIN_DIR once every program is built. Called once all targets
# are defined.
function(typotrip_emulated_bin)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()
  endif()
  typotrip_bin_executables("${PROJECT_SOURCE_DIR}" programs)
  add_custom_target(emulated-bin ALL
    COMMAND sh "${TYPOTRIP_EMULATED_BIN_SCRIPT}" "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}" "${TYPOTRIP_RUN_BIN_DIR}"
            ${CMAKE_CROSSCOMPILING_EMULATOR}
    COMMENT "Wrappers that start the programs of bin/ through ${CMAKE_CROSSCOMPILING_EMULATOR}"
    VERBATIM)
  add_dependencies(emulated-bin ${programs})
endfunction()
