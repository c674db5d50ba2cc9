# With SOL_CCACHE (the default) and ccache installed, every C and C++
# compilation goes through ccache, whose cache is the user's (ccache's own
# default, ~/.cache/ccache, or CCACHE_DIR). The paths below the source tree
# are hashed relative to it (base_dir) and the working directory is left out
# of the hash (hash_dir), so a checkout in another folder, or the same
# commit built again after a clean clone, is served from the cache. The
# precompiled headers are cached too: ccache needs the sloppiness for them.
# With time_macros, an object from the cache keeps the __DATE__ of its
# first compile, so no source of ours uses the time macros (the version
# text's date comes from a header the build writes, sdk/CMakeLists.txt).
# The debug information of an object from the cache names the folder it was
# first compiled in; the sanitizers' reports name files relative to the
# build folder either way.
if(NOT SOL_CCACHE)
  return()
endif()
find_program(SOL_CCACHE_PROGRAM ccache)
find_program(SOL_ENV_PROGRAM env)
if(NOT SOL_CCACHE_PROGRAM OR NOT SOL_ENV_PROGRAM)
  message(STATUS "ccache not found: compiling without a cache")
  return()
endif()
set(launcher ${SOL_ENV_PROGRAM}
  "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}"
  CCACHE_NOHASHDIR=true
  CCACHE_SLOPPINESS=pch_defines,time_macros
  ${SOL_CCACHE_PROGRAM})
set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
message(STATUS "Compiling through ccache (${SOL_CCACHE_PROGRAM})")
