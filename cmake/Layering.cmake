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

# The headers of the operating systems and of the crypto libraries, which only the platform seam
# includes. A name ending in '/' stands for its whole folder.
set(CORVALT_SYSTEM_HEADERS
  windows.h winsock2.h ws2tcpip.h iphlpapi.h icmpapi.h bcrypt.h shlobj.h shellapi.h commctrl.h
  pthread.h unistd.h fcntl.h dlfcn.h poll.h spawn.h signal.h sched.h dirent.h netdb.h pwd.h grp.h
  iconv.h netinet/ arpa/ net/ sys/ linux/
  sodium.h gcrypt.h gpg-error.h)

# Fails (FATAL_ERROR) when a source under `folder` includes one of CORVALT_SYSTEM_HEADERS. Names
# are compared in lower case, as Windows finds "Windows.h" and "WINDOWS.H" too. Also runs in script
# mode (cmake -P), where no glob can be a configure dependency.
function(corvalt_forbid_system_headers folder)
  set(depends CONFIGURE_DEPENDS)
  if(CMAKE_SCRIPT_MODE_FILE)
    set(depends "")
  endif()
  file(GLOB_RECURSE sources ${depends} ${folder}/*.h ${folder}/*.cpp)
  set(alternatives "")
  foreach(header ${CORVALT_SYSTEM_HEADERS})
    string(REPLACE "." "\\." pattern "${header}")
    if(NOT header MATCHES "/$")
      string(APPEND pattern "[\">]")
    endif()
    list(APPEND alternatives "${pattern}")
  endforeach()
  list(JOIN alternatives "|" alternatives)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${includes})
      string(TOLOWER "${line}" lowered)
      if(lowered MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<](${alternatives})")
        message(FATAL_ERROR "${source}: ${line}: this layer reaches the machine through src/platform only")
      endif()
    endforeach()
  endforeach()
endfunction()
