# Build speed: ccache when present, and lld when present.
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
