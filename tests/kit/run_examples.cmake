# Installs the built tree into a fresh prefix, builds the examples installed there as a
# separate project (CMake package config) and once more by hand (pkg-config), runs the
# hosts and checks the levels they print. Arguments: BUILD_DIR, WORK_DIR, C_COMPILER,
# CXX_COMPILER, GENERATOR.
cmake_minimum_required(VERSION 3.20)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

# The number printed after `label` on a line of `text`.
function(level text label result)
  if(NOT text MATCHES "${label} (-?[0-9]+\\.[0-9]+) dB")
    message(FATAL_ERROR "no '${label}' level in:\n${text}")
  endif()
  set(${result} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

function(expect_between name value low high)
  if(value LESS low OR value GREATER high)
    message(FATAL_ERROR "${name} is ${value} dB, expected ${low} .. ${high}")
  endif()
  message(STATUS "${name}: ${value} dB")
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(installed include/zqdspapi.h lib/Zelkav64.so lib/cmake/Zelkav64/Zelkav64Config.cmake
        lib/pkgconfig/zelkav64.pc share/doc/Zelkav64/api.md share/doc/Zelkav64/examples/minimal_host.c)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "the install prefix lacks ${installed}")
  endif()
endforeach()

# The build tree and the sources play no part: the examples come from the prefix and
# see the prefix only.
run(${CMAKE_COMMAND} -S ${prefix}/share/doc/Zelkav64/examples -B ${WORK_DIR}/build -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)

# A -6 dBFS tone through the demo settings: the default input gain 0.5 (-6.02 dB) and
# the chain's -0.6 dB at 1 kHz.
run(${WORK_DIR}/build/minimal_host)
level("${output}" "input peak" in)
level("${output}" "output peak" out)
expect_between("C host input" ${in} -6.03 -6.01)
expect_between("C host output" ${out} -12.9 -12.3)

# Output gain 0.5 changed by the control thread while audio runs: exactly -6.02 dB.
run(${WORK_DIR}/build/threaded_host)
level("${output}" "output peak at output gain 1.0:" before)
level("${output}" "output peak at output gain 0.5:" after)
level("${output}" "level change" change)
expect_between("C++ host before the change" ${before} -12.9 -12.3)
expect_between("C++ host level change" ${change} -6.04 -6.00)

# The pkg-config file, from the same prefix, for a host without CMake.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/lib/pkgconfig)
  run(${PKG_CONFIG} --cflags --libs zelkav64)
  string(STRIP "${output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(${C_COMPILER} -std=c99 -Wall -Wextra -Werror -pedantic ${prefix}/share/doc/Zelkav64/examples/minimal_host.c ${flags} -lm
      -Wl,-rpath,${prefix}/lib -o ${WORK_DIR}/minimal_host_pkgconfig)
  run(${WORK_DIR}/minimal_host_pkgconfig)
  level("${output}" "output peak" out)
  expect_between("C host built with pkg-config" ${out} -12.9 -12.3)
endif()
