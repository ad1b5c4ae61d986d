# The layers' rules, checked when the build is configured: the core links no Qt, includes point one
# way only (front-ends -> logic -> platform, jet), and the logic and the engine include nothing of
# the machine.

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

# The checks below read the sources' includes: each source they read becomes a dependency of the
# configure, so that an edited include is checked at the next build, not only at the next configure.
# In script mode (cmake -P) there is no configure to re-run.
function(_corvalt_read_sources out folder)
  cmake_parse_arguments(PARSE_ARGV 2 arg "TOP_LEVEL" "" "")
  set(glob GLOB_RECURSE)
  if(arg_TOP_LEVEL)
    set(glob GLOB)
  endif()
  if(CMAKE_SCRIPT_MODE_FILE)
    file(${glob} sources ${folder}/*.h ${folder}/*.cpp)
  else()
    file(${glob} sources CONFIGURE_DEPENDS ${folder}/*.h ${folder}/*.cpp)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${sources})
  endif()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# Fails the configure when a source under `folder` includes a header of one of the `forbidden`
# folders (as "folder/...").
function(corvalt_forbid_includes folder)
  _corvalt_read_sources(sources ${folder})
  list(JOIN ARGN "|" alternatives)
  foreach(source ${sources})
    file(STRINGS ${source} hits REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${alternatives})/")
    if(hits)
      message(FATAL_ERROR "${source} includes ${hits}: its layer may not include (${alternatives})/")
    endif()
  endforeach()
endfunction()

# The headers of the C++ standard library (C++23's, without the C library's <name.h> forms): what
# the logic and the engine may include besides the project's own.
set(CORVALT_STANDARD_HEADERS
  algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono
  cinttypes climits clocale cmath compare complex concepts condition_variable coroutine csetjmp
  csignal cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception
  execution expected filesystem flat_map flat_set format forward_list fstream functional future
  generator initializer_list iomanip ios iosfwd iostream istream iterator latch limits list locale
  map mdspan memory memory_resource mutex new numbers numeric optional ostream print queue random
  ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span spanstream
  sstream stack stacktrace stdexcept stdfloat stop_token streambuf string string_view syncstream
  system_error thread tuple type_traits typeindex typeinfo unordered_map unordered_set utility
  valarray variant vector version)

# Fails (FATAL_ERROR) when a source under `folder` (with TOP_LEVEL: in `folder` itself, not below)
# includes anything but a header of the C++ standard library (<vector>) or, in quotes, a file of
# the project's own: found beside the source or under one of the ROOTS, and lying under one of the
# ROOTS. Whatever the machine offers (<windows.h>, <io.h>, <unistd.h>, "pthread.h", a library's
# header) is refused, named or not: only the platform seam includes such headers. LIBRARIES names
# regular expressions of further <headers> the layer may include (a toolkit's, for a front-end).
function(corvalt_allow_includes folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "TOP_LEVEL" "" "ROOTS;LIBRARIES")
  set(top_level "")
  if(arg_TOP_LEVEL)
    set(top_level TOP_LEVEL)
  endif()
  _corvalt_read_sources(sources ${folder} ${top_level})
  set(roots "")
  foreach(root ${arg_ROOTS})
    get_filename_component(root ${root} REALPATH)
    list(APPEND roots ${root})
  endforeach()
  foreach(source ${sources})
    get_filename_component(beside ${source} DIRECTORY)
    file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${lines})
      # A ';' after the include (in a comment) splits the line in two: only the include is read.
      if(NOT line MATCHES "^[ \t]*#[ \t]*include")
        continue()
      endif()
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
        set(name ${CMAKE_MATCH_1})
        if(name IN_LIST CORVALT_STANDARD_HEADERS)
          continue()
        endif()
        set(library FALSE)
        foreach(pattern ${arg_LIBRARIES})
          if(name MATCHES "${pattern}")
            set(library TRUE)
          endif()
        endforeach()
        if(library)
          continue()
        endif()
      endif()
      set(own FALSE)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
        set(name ${CMAKE_MATCH_1})
        foreach(base ${beside} ${roots})
          if(EXISTS "${base}/${name}" AND NOT IS_DIRECTORY "${base}/${name}")
            get_filename_component(found "${base}/${name}" REALPATH)
            foreach(root ${roots})
              string(FIND "${found}" "${root}/" at)
              if(at EQUAL 0)
                set(own TRUE)
              endif()
            endforeach()
            break()
          endif()
        endforeach()
      endif()
      if(NOT own)
        message(FATAL_ERROR "${source}: ${line}: this layer includes the C++ standard library and the "
                            "project's own headers only, and reaches the machine through src/platform")
      endif()
    endforeach()
  endforeach()
endfunction()
