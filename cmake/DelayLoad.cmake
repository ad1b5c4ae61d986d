# System DLLs that Windows does not count among its known DLLs are bound on first use instead of
# at load time: the program first limits the DLL search to System32 (platform/DllSearch), so a DLL
# of the same name left beside a downloaded program is never loaded in its place.
#
# corvalt_delay_import(VAR dll) makes lib<dll>-delay.a, a delay-load import library with every
# export that mingw-w64's own import library lib<dll>.a lists, and puts its path in VAR. Linking it
# instead of <dll> is all a target does; libmingwex carries the loader helper.
function(corvalt_delay_import out_var dll)
  set(library "${CMAKE_BINARY_DIR}/delay-import/lib${dll}-delay.a")
  if(NOT EXISTS "${library}")
    find_library(import_library_${dll} NAMES lib${dll}.a REQUIRED NO_CACHE)
    execute_process(COMMAND ${CMAKE_NM} -g "${import_library_${dll}}"
                    OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
    # "__imp_Name" on x86_64; "__imp__Name@4" (stdcall, the decoration dropped on import) on i686.
    set(prefix "__imp_")
    set(kill_at "")
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(prefix "__imp__")
      set(kill_at "--kill-at")
    endif()
    string(REGEX MATCHALL " I ${prefix}[^\n]+" imports "${symbols}")
    set(definition "LIBRARY ${dll}.dll\nEXPORTS\n")
    foreach(import ${imports})
      string(REGEX REPLACE "^ I ${prefix}" "" name "${import}")
      string(APPEND definition "  ${name}\n")
    endforeach()
    file(WRITE "${CMAKE_BINARY_DIR}/delay-import/${dll}.def" "${definition}")
    execute_process(COMMAND ${CMAKE_DLLTOOL} ${kill_at} --input-def "${CMAKE_BINARY_DIR}/delay-import/${dll}.def"
                            --dllname ${dll}.dll --output-delaylib "${library}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(${out_var} "${library}" PARENT_SCOPE)
endfunction()
