# The one list of warnings for our own code. Warnings become errors with SARLO_WERROR (CI).
function(sarlo_warnings target)
  set(flags
    -Wall -Wextra -Wpedantic
    -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
    -Woverloaded-virtual -Wconversion -Wsign-conversion
    -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
    -Wmisleading-indentation -Wunused
  )
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    list(APPEND flags -Wduplicated-cond -Wduplicated-branches -Wlogical-op -Wuseless-cast)
    if(CMAKE_UNITY_BUILD)
      # A unity build includes each source into a generated one, where g++ takes a test fixture in
      # an anonymous namespace for one defined in a header.
      list(APPEND flags -Wno-subobject-linkage)
    endif()
  endif()
  # Disabled on purpose:
  #  -Wno-missing-field-initializers: aggregate tables list only the fields that matter.
  #  -Wnull-dereference is not used: it only works with optimisation, where g++ 12 reports
  #   false positives inside the standard library's stream buffers.
  list(APPEND flags -Wno-missing-field-initializers)
  if(SARLO_WERROR)
    list(APPEND flags -Werror)
  endif()
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${flags}>)
endfunction()

# A core library: warnings on, standard library only.
function(sarlo_core_library name)
  set(sources ${ARGN})
  if(NOT sources)
    # A folder whose first files are still being written builds as an empty library.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${sources} "// empty\n")
  endif()
  add_library(${name} STATIC ${sources})
  sarlo_warnings(${name})
endfunction()
