# Compiler settings shared by every target.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

add_library(nimbrel_warnings INTERFACE)
target_compile_options(nimbrel_warnings INTERFACE -Wall -Wextra -Wpedantic)

# mold links the many test programs in a fraction of the default linker's time.
find_program(MOLD_PROGRAM mold)
if(MOLD_PROGRAM)
  add_link_options(-fuse-ld=mold)
endif()

if(NIMBREL_SANITIZE)
  # Any finding ends the test program, so it fails its test. scripts/test sets the run-time options
  # (cmake/sanitizers/).
  set(NIMBREL_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_options(${NIMBREL_SANITIZER_FLAGS} -fno-omit-frame-pointer)
  add_link_options(${NIMBREL_SANITIZER_FLAGS})
endif()

# Build-wide definitions every target sees.
add_compile_definitions(
  QT_NO_CAST_FROM_BYTEARRAY
  QT_NO_URL_CAST_FROM_STRING
)

# Sources are globbed, so a new header with Q_OBJECT shows up only through a re-glob; make the
# target's moc step depend on its source list so it runs again whenever the list changes.
function(nimbrel_autogen_follows_sources target)
  get_target_property(sources ${target} SOURCES)
  string(REPLACE ";" "\n" content "${sources}")
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(previous "")
  if(EXISTS ${list_file})
    file(READ ${list_file} previous)
  endif()
  if(NOT previous STREQUAL "${content}\n")
    # Ninja only sees the list as an order-only input of the moc step, so a changed list alone
    # does not re-run it; dropping the step's stamp does.
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${content}\n")
  set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${list_file})
endfunction()
