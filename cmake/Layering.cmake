# The layers' rules, checked when the build is configured: the core links no Qt, and includes point
# one way only (front-ends -> logic -> platform, jet).

function(_corvalt_check_no_qt target)
  set(seen "")
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    # $<LINK_ONLY:x> and similar wrappers name a library too.
    string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" item "${item}")
    if(item STREQUAL "" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(item MATCHES "^Qt[0-9]*::" OR item MATCHES "Qt[0-9]*(Core|Gui|Widgets|Network)")
      message(FATAL_ERROR "${target} must not link Qt, but reaches ${item}")
    endif()
    if(TARGET ${item})
      get_target_property(aliased ${item} ALIASED_TARGET)
      if(aliased)
        list(APPEND queue ${aliased})
      endif()
      foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
        get_target_property(libs ${item} ${property})
        if(libs)
          list(APPEND queue ${libs})
        endif()
      endforeach()
    endif()
  endwhile()
endfunction()

# Fails the configure when any of the targets reaches a Qt library, directly or through another.
# Checked once every target of the project exists.
function(corvalt_forbid_qt)
  foreach(target ${ARGN})
    # A deferred call's arguments are expanded when it runs: the name goes in as a literal.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _corvalt_check_no_qt [[${target}]])")
  endforeach()
endfunction()

# Fails the configure when a source under `folder` includes a header of one of the `forbidden`
# folders (as "folder/...").
function(corvalt_forbid_includes folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.h ${folder}/*.cpp)
  list(JOIN ARGN "|" alternatives)
  foreach(source ${sources})
    file(STRINGS ${source} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${alternatives})/")
    if(hits)
      message(FATAL_ERROR "${source} includes ${hits}: its layer may not include (${alternatives})/")
    endif()
  endforeach()
endfunction()
