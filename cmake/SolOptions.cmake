# Project-wide compiler settings.
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(SOL_WERROR)
  add_compile_options(-Werror)
endif()

if(SOL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Optimised, the sanitizers' instrumentation makes GCC's
  # -Wmaybe-uninitialized misfire inside the standard library (std::regex):
  # the uninstrumented optimised builds keep it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-Wno-maybe-uninitialized>)
  endif()
endif()

if(SOL_TSAN)
  if(SOL_SANITIZE OR SOL_FUZZ)
    message(FATAL_ERROR "SOL_TSAN cannot be combined with SOL_SANITIZE or SOL_FUZZ")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

if(SOL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SOL_FUZZ needs clang (use the fuzz preset)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# sol_precompile(<target> <std|wx|tests>): with SOL_PCH, the target's C++
# sources start from a precompiled cmake/pch/<kind>.h (the sanitizer builds
# compile everything from scratch, mostly headers).
function(sol_precompile target kind)
  if(SOL_PCH)
    target_precompile_headers(${target} PRIVATE
      "$<$<COMPILE_LANGUAGE:CXX>:${PROJECT_SOURCE_DIR}/cmake/pch/${kind}.h>")
  endif()
endfunction()

# sol_shared_library(<name> VERSION_SCRIPT <file> OBJECTS <objlib>)
# Builds lib<name>.so from an object library with only the symbols the
# version script names, and <name>_static from the same objects so that
# tests and tools can reach the internals. Users of the shared library see
# only its public headers (<objlib>_public); the static twin carries the
# internal include folders and links too (<objlib>_deps).
function(sol_shared_library name)
  cmake_parse_arguments(A "" "VERSION_SCRIPT;OBJECTS" "" ${ARGN})
  add_library(${name} SHARED $<TARGET_OBJECTS:${A_OBJECTS}>)
  add_library(${name}_static STATIC $<TARGET_OBJECTS:${A_OBJECTS}>)
  target_link_libraries(${name} PUBLIC ${A_OBJECTS}_public PRIVATE ${A_OBJECTS}_deps)
  target_link_libraries(${name}_static PUBLIC ${A_OBJECTS}_deps)
  target_link_options(${name} PRIVATE -Wl,--version-script=${A_VERSION_SCRIPT})
  if(NOT SOL_FUZZ)  # clang leaves the sanitizer runtime to the executable
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
  set_target_properties(${name} PROPERTIES
    LINK_DEPENDS ${A_VERSION_SCRIPT}
    VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()

# sol_object_library(<name> SOURCES ... [PUBLIC_INCLUDES ...]
#                    [INTERNAL_INCLUDES ...] [LINKS ...]) creates <name>
# (OBJECT), an interface target <name>_public with the public include
# folders, and <name>_deps with those, the internal include folders and the
# links.
function(sol_object_library name)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_INCLUDES;INTERNAL_INCLUDES;LINKS" ${ARGN})
  add_library(${name} OBJECT ${A_SOURCES})
  add_library(${name}_public INTERFACE)
  target_include_directories(${name}_public INTERFACE ${A_PUBLIC_INCLUDES})
  add_library(${name}_deps INTERFACE)
  target_include_directories(${name}_deps INTERFACE ${A_INTERNAL_INCLUDES})
  target_link_libraries(${name}_deps INTERFACE ${name}_public ${A_LINKS})
  target_link_libraries(${name} PUBLIC ${name}_deps)
endfunction()

# sol_include_folders(<target> <PUBLIC|PRIVATE|INTERFACE> <folder>...): the
# target may include "<folder>/..." for each folder of the repository named
# (a top-level one, or one below it such as ui/core), and nothing else of the
# repository. Each folder has an include root of its own in the build tree
# (include-roots/<folder>, "/" written "-") that holds only a link to the
# folder at the same relative path, so the repository root is on no include
# path and a target's include path reaches only the folders its own and its
# links' calls name.
function(sol_include_folders target scope)
  foreach(folder IN LISTS ARGN)
    string(REPLACE "/" "-" name ${folder})
    set(root ${PROJECT_BINARY_DIR}/include-roots/${name})
    if(NOT IS_SYMLINK ${root}/${folder})
      get_filename_component(parent ${root}/${folder} DIRECTORY)
      file(MAKE_DIRECTORY ${parent})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
    target_include_directories(${target} ${scope} ${root})
  endforeach()
endfunction()
