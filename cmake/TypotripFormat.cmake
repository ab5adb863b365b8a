# `format` rewrites the tracked C++ sources in the style of .clang-format;
# `format-check` fails, naming each file and line, where one is not in it
# (as .ci/run checks). Defined where clang-format and git are found.
find_program(TYPOTRIP_CLANG_FORMAT clang-format)
find_package(Git QUIET)
if(TYPOTRIP_CLANG_FORMAT AND GIT_FOUND)
  set(typotrip_sources "'${GIT_EXECUTABLE}' ls-files -z -- '*.cpp' '*.h' | xargs -0 '${TYPOTRIP_CLANG_FORMAT}'")
  add_custom_target(format
    COMMAND sh -c "${typotrip_sources} -i"
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    COMMENT "Formatting the C++ sources"
    VERBATIM)
  add_custom_target(format-check
    COMMAND sh -c "${typotrip_sources} --dry-run --Werror"
    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
    COMMENT "Checking the format of the C++ sources"
    VERBATIM)
endif()
