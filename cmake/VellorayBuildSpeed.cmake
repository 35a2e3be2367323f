# What makes repeated and checking builds quick; none of it changes what is built.
#
# ccache serves a rebuild of unchanged sources from its cache (several worktrees of one machine
# share it); lld links the large test programs in a fraction of the time of the default linker.
# Both are used when installed and can be turned off; neither is needed for a correct build.
# Precompiled headers: the standard library, GoogleTest, Asio, OpenSSL and Qt are much of what
# each file compiles (a test file spends a quarter of its time on them, a file generated from a
# view half), so each target of many files precompiles the ones its files share, and the Qt test
# programs share one. A target of a handful of files would spend more on the header than it saves.
option(VELLORAY_CCACHE "Compile through ccache when it is installed" ON)
option(VELLORAY_LLD "Link with lld when it is installed" ON)
option(VELLORAY_PCH "Precompile the headers the files of each target share" ON)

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
  if(NOT VELLORAY_PCH)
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

# The standard headers most files of every library and test program include.
set(VELLORAY_STD_HEADERS
  <algorithm> <array> <chrono> <cstddef> <cstdint> <cstdlib> <cstring> <filesystem> <functional>
  <map> <memory> <mutex> <optional> <set> <span> <string> <string_view> <thread>
  <unordered_map> <unordered_set> <utility> <variant> <vector>)
set(VELLORAY_ASIO_HEADERS
  <asio/awaitable.hpp> <asio/co_spawn.hpp> <asio/io_context.hpp> <asio/steady_timer.hpp>
  <asio/use_awaitable.hpp> <asio/experimental/as_tuple.hpp>)
set(VELLORAY_OPENSSL_HEADERS <openssl/evp.h> <openssl/pem.h> <openssl/ssl.h> <openssl/x509.h>)

# velloray_precompile(<target> <header>...): <target> precompiles these headers once for all its
# files. Every file still includes what it uses (the build with VELLORAY_PCH=OFF checks that); the
# precompiled headers only come first.
function(velloray_precompile target)
  if(VELLORAY_PCH)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  endif()
endfunction()
