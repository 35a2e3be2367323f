# What makes repeated and checking builds quick; none of it changes what is built.
#
# ccache serves a rebuild of unchanged sources from its cache (several worktrees of one machine
# share it); lld links the large test programs in a fraction of the time of the default linker.
# Both are used when installed and can be turned off; neither is needed for a correct build.
option(VELLORAY_CCACHE "Compile through ccache when it is installed" ON)
option(VELLORAY_LLD "Link with lld when it is installed" ON)

if(VELLORAY_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(VELLORAY_CCACHE_PROGRAM ccache)
  if(VELLORAY_CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${VELLORAY_CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${VELLORAY_CCACHE_PROGRAM}")
  endif()
endif()

if(VELLORAY_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" VELLORAY_HAS_LLD)
  if(VELLORAY_HAS_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
