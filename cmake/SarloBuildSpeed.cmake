# Build speed: ccache when present, lld when present, debug information of line tables only on
# request, and unity builds (CMAKE_UNITY_BUILD=ON) for the test command's clean builds.
# (Precompiled GoogleTest and Qt headers were tried and left out: with GCC's sanitizer debug builds
# each file took as much processor time with them as without, as code generation, not parsing,
# dominates, and making the headers cost more.)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# lld links the large sanitizer test programs faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld SARLO_HAVE_LLD)
if(SARLO_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Line tables only (-g1): sanitizer and fuzzer reports still name file and line, but a debugger sees
# no local variables. The test command builds this way: the full debug information made a quarter
# to a third of the compile time of a large test file.
option(SARLO_LINE_TABLES "Debug information of line tables only" OFF)
if(SARLO_LINE_TABLES)
  add_compile_options(-g1)
endif()

# sarlo_unity_alone(<sources...>): sources that a unity build compiles on their own, as they define
# a helper of the same name as another file of their target (for sources of the current folder's
# targets).
function(sarlo_unity_alone)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
