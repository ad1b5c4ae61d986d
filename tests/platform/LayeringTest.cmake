# The configure-time check that lets the logic and the engine include only the C++ standard library
# and the project's own headers, run the way the configure runs it, over one scratch tree per case:
# a source that includes anything else must fail the check, naming the file; a clean one must pass.
#   cmake -DLAYERING=<cmake/Layering.cmake> -DWORK=<scratch folder> -P LayeringTest.cmake
# (Given CHECK_FOLDER, the script is the child that runs the check over that tree.)
cmake_minimum_required(VERSION 3.25)
include(${LAYERING})
if(DEFINED CHECK_FOLDER)
  # As for src/core: the checked folder and src/ are where the project's headers are found.
  corvalt_allow_includes(${CHECK_FOLDER}/checked ${TOP_LEVEL} ROOTS ${CHECK_FOLDER}/checked ${CHECK_FOLDER}/src)
  return()
endif()

file(REMOVE_RECURSE ${WORK})
set(failures "")
set(case_number 0)

# expect(<refused|accepted> [TOP_LEVEL] <file under the checked folder> <line>...)
function(expect outcome)
  set(top_level "")
  if(ARGV1 STREQUAL "TOP_LEVEL")
    set(top_level TOP_LEVEL)
    list(REMOVE_AT ARGN 0)
  endif()
  list(POP_FRONT ARGN file)
  math(EXPR case_number "${case_number} + 1")
  set(case_number ${case_number} PARENT_SCOPE)
  set(folder ${WORK}/case-${case_number})
  list(JOIN ARGN "\n" text)
  # Every case in a tree like the real one: a clean source beside it, the project's headers under
  # src/ and beside the sources, and a header that is no part of the project.
  file(WRITE ${folder}/checked/Clean.cpp "#include <thread>\n#include \"platform/Thread.h\"\n")
  file(WRITE ${folder}/checked/monitor/Beside.h "#pragma once\n")
  file(WRITE ${folder}/src/platform/Thread.h "#pragma once\n")
  file(WRITE ${folder}/outside/Elsewhere.h "#pragma once\n")
  file(WRITE ${folder}/checked/${file} "${text}\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DLAYERING=${LAYERING} -DCHECK_FOLDER=${folder} -DTOP_LEVEL=${top_level}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    RESULT_VARIABLE result ERROR_VARIABLE error)
  if(outcome STREQUAL "refused" AND (result EQUAL 0 OR NOT error MATCHES "${file}"))
    list(APPEND failures "not refused, or refused without naming ${file}: ${text}")
  elseif(outcome STREQUAL "accepted" AND NOT result EQUAL 0)
    list(APPEND failures "refused: ${text}\n${error}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# The machine's headers, those a list of names would hold and those it would miss alike.
expect(refused Worker.cpp "#include <pthread.h>")
expect(refused Worker.cpp "#include <unistd.h>")
expect(refused Worker.cpp "#include <fcntl.h>")
expect(refused Worker.cpp "#include <sys/stat.h>")
expect(refused Worker.cpp "#include <netinet/in.h>")
expect(refused Worker.cpp "#include <windows.h>")
expect(refused Worker.cpp "#include <Windows.h>")
expect(refused Worker.cpp "#include <WinSock2.h>")
expect(refused Worker.cpp "#include <winternl.h>")
expect(refused Worker.cpp "#include <windowsx.h>")
expect(refused Worker.cpp "#include <uxtheme.h>")
expect(refused Worker.cpp "#include <io.h>")
expect(refused Worker.cpp "#include <sodium.h>")
expect(refused Worker.cpp "#include <QString>")
# The C library's own forms, and a standard name in the wrong case, are not the C++ library's.
expect(refused Worker.cpp "#include <stdio.h>")
expect(refused Worker.cpp "#include <Vector>")
# In quotes, a name is the project's only where the project has that file.
expect(refused Worker.cpp "#include \"pthread.h\"")
expect(refused Worker.cpp "#include \"platform/Missing.h\"")
expect(refused Worker.cpp "#include \"../outside/Elsewhere.h\"")
expect(refused Worker.cpp "#include <platform/Thread.h>")
# Any spelling the preprocessor takes, in a header, deep in the tree, after other lines.
expect(refused deeper/still/Worker.h "#pragma once" "" "#include <string>" "  #  include \"pthread.h\"")
expect(refused Worker.cpp "#\tinclude\t<SYS/socket.h>")
expect(refused Worker.cpp "#include_next <vector>")
expect(refused Worker.cpp "#define HEADER <unistd.h>" "#include HEADER")
expect(refused TOP_LEVEL Worker.cpp "#include <io.h>")

expect(accepted Worker.cpp "#include <thread>" "#include <system_error>" "#include <mutex>" "#include <cstdint>")
expect(accepted Worker.cpp "#include \"platform/Thread.h\"" "#include \"monitor/Beside.h\"")
expect(accepted monitor/Worker.cpp "#include \"Beside.h\"")
expect(accepted Worker.cpp "#include <vector>  // a; b" "#include \"platform/Thread.h\"  // c; d")
expect(accepted Worker.cpp "// #include <pthread.h> is the seam's" "const char* kName = \"<windows.h>\";")
# The top level alone: a subfolder (the engine's file layer) is not read.
expect(accepted TOP_LEVEL posix/Worker.cpp "#include <unistd.h>")

# In a configured build, an edited source is checked again by the next build, unasked.
set(project ${WORK}/project)
file(WRITE ${project}/CMakeLists.txt
  "cmake_minimum_required(VERSION 3.25)\nproject(layering NONE)\ninclude(${LAYERING})\n"
  "corvalt_allow_includes(\${CMAKE_SOURCE_DIR}/checked ROOTS \${CMAKE_SOURCE_DIR}/checked)\n"
  "add_custom_target(nothing ALL)\n")
file(WRITE ${project}/checked/Worker.cpp "#include <vector>\n")
execute_process(COMMAND ${CMAKE_COMMAND} -S ${project} -B ${project}/build
  RESULT_VARIABLE configured OUTPUT_QUIET ERROR_VARIABLE error)
if(NOT configured EQUAL 0)
  list(APPEND failures "a clean tree did not configure:\n${error}")
else()
  # Past the file times' resolution, so that the edit is newer than the build system.
  execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 1.1)
  file(WRITE ${project}/checked/Worker.cpp "#include <vector>\n#include <io.h>\n")
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${project}/build
    RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE error)
  if(built EQUAL 0 OR NOT "${output}${error}" MATCHES "Worker.cpp:.*<io.h>")
    list(APPEND failures "an edited source passed the next build unchecked:\n${output}${error}")
  endif()
endif()

file(REMOVE_RECURSE ${WORK})
if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${case_number} cases")
