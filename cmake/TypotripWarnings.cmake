# Warnings for every target of the project; TYPOTRIP_WERROR turns them into errors.
option(TYPOTRIP_WERROR "Treat compiler warnings as errors" OFF)

function(typotrip_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${TYPOTRIP_WERROR}>:-Werror>)
endfunction()

# A filter program: main.cpp plus the body library, linked to the runtime.
function(typotrip_filter_program program body_library)
  add_executable(${program} main.cpp)
  target_link_libraries(${program} PRIVATE ${body_library})
  # The programs need nothing of the C++ runtime library; without this a
  # Clang build loads it anyway, at about 1.5 MiB of resident memory.
  target_link_options(${program} PRIVATE LINKER:--as-needed)
  typotrip_warnings(${program})
endfunction()
