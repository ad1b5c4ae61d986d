# The configure-time check that keeps operating-system and crypto headers out of the logic, run the
# way the configure runs it, over one scratch folder per case: a folder whose source includes such
# a header must fail the check, naming the file; a clean one must pass.
#   cmake -DLAYERING=<cmake/Layering.cmake> -DWORK=<scratch folder> -P LayeringTest.cmake
# (Given CHECK_FOLDER, the script is the child that runs the check over that folder.)
cmake_minimum_required(VERSION 3.25)
include(${LAYERING})
if(DEFINED CHECK_FOLDER)
  corvalt_forbid_system_headers(${CHECK_FOLDER})
  return()
endif()

file(REMOVE_RECURSE ${WORK})
set(failures "")
set(case_number 0)

# expect(<refused|accepted> <file under the case's folder> <line>...)
function(expect outcome file)
  math(EXPR case_number "${case_number} + 1")
  set(case_number ${case_number} PARENT_SCOPE)
  set(folder ${WORK}/case-${case_number})
  list(JOIN ARGN "\n" text)
  # Every case beside a clean source, as in the real tree.
  file(WRITE ${folder}/Clean.cpp "#include <thread>\n#include \"platform/Thread.h\"\n")
  file(WRITE ${folder}/${file} "${text}\n")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DLAYERING=${LAYERING} -DCHECK_FOLDER=${folder} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    RESULT_VARIABLE result ERROR_VARIABLE error)
  if(outcome STREQUAL "refused" AND (result EQUAL 0 OR NOT error MATCHES "${file}"))
    list(APPEND failures "not refused, or refused without naming ${file}: ${text}")
  elseif(outcome STREQUAL "accepted" AND NOT result EQUAL 0)
    list(APPEND failures "refused: ${text}\n${error}")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

expect(refused Worker.cpp "#include <pthread.h>")
expect(refused Worker.cpp "#include <unistd.h>")
expect(refused Worker.cpp "#include <fcntl.h>")
expect(refused Worker.cpp "#include <dlfcn.h>")
expect(refused Worker.cpp "#include <sys/stat.h>")
expect(refused Worker.cpp "#include <netinet/in.h>")
expect(refused Worker.cpp "#include <arpa/inet.h>")
expect(refused Worker.cpp "#include <windows.h>")
expect(refused Worker.cpp "#include <Windows.h>")
expect(refused Worker.cpp "#include <WinSock2.h>")
expect(refused Worker.cpp "#include <ws2tcpip.h>")
expect(refused Worker.cpp "#include <IPHlpApi.h>")
expect(refused Worker.cpp "#include <bcrypt.h>")
expect(refused Worker.cpp "#include <ShlObj.h>")
expect(refused Worker.cpp "#include <CommCtrl.h>")
expect(refused Worker.cpp "#include <sodium.h>")
expect(refused Worker.cpp "#include <gcrypt.h>")
expect(refused Worker.cpp "#include <gpg-error.h>")
# Any spelling the preprocessor takes, in a header, deep in the tree, after other lines.
expect(refused deeper/still/Worker.h "#pragma once" "" "#include <string>" "  #  include \"pthread.h\"")
expect(refused Worker.cpp "#\tinclude\t<SYS/socket.h>")

expect(accepted Worker.cpp "#include <thread>" "#include <system_error>" "#include <mutex>")
expect(accepted Worker.cpp "#include \"platform/Thread.h\"" "#include \"platform/Argon2id.h\"")
expect(accepted Worker.cpp "#include \"monitor/mywindows.h\"" "#include <unistd.hpp>")
expect(accepted Worker.cpp "// #include <pthread.h> is the seam's" "const char* kName = \"<windows.h>\";")

file(REMOVE_RECURSE ${WORK})
if(failures)
  list(JOIN failures "\n" failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "${case_number} cases")
