# Zelkav64.lib, the import library for Microsoft's linker: it names exactly the fifteen
# exports of Zelkav64.def, and a host linked with lld-link (the Microsoft-compatible
# linker) against it alone loads Zelkav64.dll and calls it under Wine.
# Arguments: LIBRARY, DEF, DLL, WORK_DIR, SOURCE, NM, CLANG, LLD_LINK, EMULATOR.
cmake_minimum_required(VERSION 3.20)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

file(STRINGS ${DEF} def_lines REGEX "^[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*$")
set(expected)
foreach(line ${def_lines})
  string(STRIP "${line}" name)
  list(APPEND expected ${name})
endforeach()
list(SORT expected)

run(${NM} --defined-only ${LIBRARY})
string(REGEX MATCHALL "__imp_[A-Za-z_][A-Za-z0-9_]*" imports "${output}")
list(TRANSFORM imports REPLACE "^__imp_" "")
list(REMOVE_DUPLICATES imports)
list(SORT imports)
list(LENGTH expected count)
if(NOT count EQUAL 15 OR NOT imports STREQUAL expected)
  message(FATAL_ERROR "Zelkav64.lib imports:\n  ${imports}\nZelkav64.def exports:\n  ${expected}")
endif()
message(STATUS "Zelkav64.lib names the ${count} exports")

if(NOT CLANG OR NOT LLD_LINK)
  message(STATUS "no clang or lld-link: the link with Microsoft's import format is not tried")
  return()
endif()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
# No C runtime: the host's entry point returns its result as the process exit code.
run(${CLANG} --target=x86_64-pc-windows-msvc -ffreestanding -fno-stack-protector -O1 -Wall -Wextra -Werror
    -I${INCLUDE_DIR} -c ${SOURCE} -o ${WORK_DIR}/host.obj)
run(${LLD_LINK} /nologo /nodefaultlib /entry:HostEntry /subsystem:console /out:${WORK_DIR}/host.exe
    ${WORK_DIR}/host.obj ${LIBRARY})
file(COPY ${DLL} DESTINATION ${WORK_DIR})
execute_process(COMMAND ${EMULATOR} ${WORK_DIR}/host.exe WORKING_DIRECTORY ${WORK_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the host linked against Zelkav64.lib failed with ${status}")
endif()
message(STATUS "a host linked by lld-link against Zelkav64.lib ran Zelkav64.dll")
