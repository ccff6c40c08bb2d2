# moc through a cache keyed by content (cmake/moc_cache.py): a fresh clone of a tree built before, or
# a second build folder of the same tree, gets moc's outputs without running it again. The compiler
# cache cannot serve moc, and a clone otherwise runs it on every header that declares an object.

option(NIMBREL_MOC_CACHE "Run moc through a cache keyed by content" ON)

function(_nimbrel_moc_cache_targets dir wrapper)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_property(TARGET ${target} PROPERTY AUTOMOC_EXECUTABLE ${wrapper})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _nimbrel_moc_cache_targets(${subdir} ${wrapper})
  endforeach()
endfunction()

# Call once, after every target has been defined.
function(nimbrel_use_moc_cache)
  if(NOT NIMBREL_MOC_CACHE OR NOT TARGET Qt6::moc)
    return()
  endif()
  find_program(NIMBREL_PYTHON3 python3 HINTS /usr/bin)
  if(NOT NIMBREL_PYTHON3)
    return()
  endif()
  get_target_property(moc Qt6::moc IMPORTED_LOCATION)
  set(wrapper ${CMAKE_BINARY_DIR}/moc-cached)
  # Written only when its text changes, so moc's outputs are not made stale by a new configure.
  file(CONFIGURE OUTPUT ${wrapper} CONTENT
"#!/bin/sh
exec \"${NIMBREL_PYTHON3}\" -S \"${PROJECT_SOURCE_DIR}/cmake/moc_cache.py\" \"${moc}\" \"${PROJECT_SOURCE_DIR}\" \"${CMAKE_BINARY_DIR}\" \"$@\"
" @ONLY)
  file(CHMOD ${wrapper} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
       WORLD_READ WORLD_EXECUTE)
  _nimbrel_moc_cache_targets(${PROJECT_SOURCE_DIR} ${wrapper})
endfunction()
