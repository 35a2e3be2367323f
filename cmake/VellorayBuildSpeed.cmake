# What makes repeated and checking builds quick; none of it changes what is built.
#
# ccache serves a rebuild of unchanged sources from its cache (several worktrees of one machine
# share it); lld links the large test programs in a fraction of the time of the default linker.
# Both are used when installed and can be turned off; neither is needed for a correct build.
# The Qt test programs share one precompiled header: Qt's, Qt Test's and the root model's headers
# are most of what each of them compiles.
option(VELLORAY_CCACHE "Compile through ccache when it is installed" ON)
option(VELLORAY_LLD "Link with lld when it is installed" ON)
option(VELLORAY_TEST_PCH "Precompile the headers the Qt test programs share" ON)

if(VELLORAY_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(VELLORAY_CCACHE_PROGRAM ccache)
  if(VELLORAY_CCACHE_PROGRAM)
    # The test programs share precompiled headers; ccache caches the files that use them only
    # when told to trust the header's macros and time stamps.
    set(_velloray_ccache "${CMAKE_COMMAND}" -E env
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime"
        "${VELLORAY_CCACHE_PROGRAM}")
    set(CMAKE_C_COMPILER_LAUNCHER ${_velloray_ccache})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${_velloray_ccache})
  endif()
endif()

if(VELLORAY_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" VELLORAY_HAS_LLD)
  if(VELLORAY_HAS_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# velloray_share_test_pch(<target> <header>): the first target given <header> precompiles it; the
# others reuse that one file, so it is built once for all of them. Every target sharing it must
# be compiled with the same options, as the Qt test programs are.
function(velloray_share_test_pch target header)
  if(NOT VELLORAY_TEST_PCH)
    return()
  endif()
  string(MAKE_C_IDENTIFIER "${header}" key)
  get_property(host GLOBAL PROPERTY "VELLORAY_PCH_HOST_${key}")
  if(host)
    target_precompile_headers(${target} REUSE_FROM ${host})
  else()
    target_precompile_headers(${target} PRIVATE ${header})
    set_property(GLOBAL PROPERTY "VELLORAY_PCH_HOST_${key}" ${target})
  endif()
endfunction()
