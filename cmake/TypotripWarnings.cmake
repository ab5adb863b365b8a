# Warnings for every target of the project; TYPOTRIP_WERROR turns them into errors.
option(TYPOTRIP_WERROR "Treat compiler warnings as errors" OFF)

function(typotrip_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>
    $<$<BOOL:${TYPOTRIP_WERROR}>:-Werror>)
endfunction()

option(TYPOTRIP_REFERENCE_BODIES "Build the filter programs with their step-by-step reference bodies" OFF)

# A filter program: main.cpp plus the body library, linked to the runtime.
function(typotrip_filter_program program body_library)
  add_executable(${program} main.cpp)
  if(TYPOTRIP_REFERENCE_BODIES)
    target_compile_definitions(${program} PRIVATE TYPOTRIP_REFERENCE_BODIES)
  endif()
  target_link_libraries(${program} PRIVATE ${body_library})
  # The programs need nothing of the C++ runtime library; without this a
  # Clang build loads it anyway, at about 1.5 MiB of resident memory.
  target_link_options(${program} PRIVATE LINKER:--as-needed)
  typotrip_warnings(${program})
endfunction()
