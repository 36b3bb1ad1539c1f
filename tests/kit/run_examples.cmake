# Installs the built tree into a fresh prefix, builds the examples installed there as a
# separate project (CMake package config) and once more by hand (pkg-config), runs the
# hosts and checks the levels they print. Arguments: BUILD_DIR, WORK_DIR, C_COMPILER,
# CXX_COMPILER, GENERATOR, WITH_REFERENCE (the build generated the Doxygen reference),
# REFERENCE_TEST (optional: the kit_reference_tests program, run against the prefix).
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

# The version: the header's macros, the file name, the CMake package and the pkg-config
# file say the same.
file(STRINGS ${prefix}/include/zqdspapi.h version_lines REGEX "^#define ZQDSPAPI_VERSION_(MAJOR|MINOR|PATCH) ")
set(version)
foreach(part MAJOR MINOR PATCH)
  if(NOT version_lines MATCHES "ZQDSPAPI_VERSION_${part} +([0-9]+)")
    message(FATAL_ERROR "the installed header has no ZQDSPAPI_VERSION_${part}")
  endif()
  list(APPEND version ${CMAKE_MATCH_1})
endforeach()
list(GET version 0 major)
list(JOIN version . version)
message(STATUS "header version ${version}")

set(installed include/zqdspapi.h lib/libZelkav64.so lib/libZelkav64.so.${major} lib/libZelkav64.so.${version}
    lib/Zelkav64.so lib/cmake/Zelkav64/Zelkav64Config.cmake lib/pkgconfig/zelkav64.pc share/doc/Zelkav64/api.md
    share/doc/Zelkav64/CHANGELOG.md share/doc/Zelkav64/examples/minimal_host.c)
if(WITH_REFERENCE)
  list(APPEND installed share/doc/Zelkav64/reference/index.html share/man/man3/zqdspapi.h.3
       share/man/man3/ZQDSPAPI_Process.3)
endif()
foreach(file ${installed})
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the install prefix lacks ${file}")
  endif()
endforeach()
file(READ ${prefix}/share/doc/Zelkav64/CHANGELOG.md changelog)
if(NOT changelog MATCHES "\n## ${version} ")
  message(FATAL_ERROR "CHANGELOG.md has no entry for ${version}")
endif()
find_program(READELF readelf)
if(READELF)
  run(${READELF} -d ${prefix}/lib/libZelkav64.so)
  if(NOT output MATCHES "Library soname: \\[libZelkav64\\.so\\.${major}\\]")
    message(FATAL_ERROR "the SONAME is not libZelkav64.so.${major}:\n${output}")
  endif()
endif()

# The build tree and the sources play no part: the examples come from the prefix and
# see the prefix only.
run(${CMAKE_COMMAND} -S ${prefix}/share/doc/Zelkav64/examples -B ${WORK_DIR}/build -G ${GENERATOR} -DCMAKE_PREFIX_PATH=${prefix}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release)
if(NOT output MATCHES "Zelkav64 package ${version}\n")
  message(FATAL_ERROR "find_package(Zelkav64) did not give version ${version}:\n${output}")
endif()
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

# The guide's figures through the installed library: the reference test, whose own
# search path names the build folder, loads the prefix's library instead (the
# loader searches LD_LIBRARY_PATH first).
if(REFERENCE_TEST)
  set(ENV{LD_LIBRARY_PATH} ${prefix}/lib)
  find_program(LDD ldd)
  if(LDD)
    run(${LDD} ${REFERENCE_TEST})
    string(FIND "${output}" "${prefix}/lib/libZelkav64.so.${major}" at)
    if(at LESS 0)
      message(FATAL_ERROR "the reference test would not load the installed library:\n${output}")
    endif()
  endif()
  run(${REFERENCE_TEST} --gtest_brief=1)
  message(STATUS "the guide's figures hold for the installed library")
  unset(ENV{LD_LIBRARY_PATH})
endif()

# The pkg-config file, for a host without CMake, from a copy of the prefix in another
# folder: the package relocates, and -lZelkav64 links it by name.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(moved ${WORK_DIR}/moved-prefix)
  file(COPY ${prefix}/ DESTINATION ${moved})
  set(ENV{PKG_CONFIG_PATH} ${moved}/lib/pkgconfig)
  run(${PKG_CONFIG} --modversion zelkav64)
  string(STRIP "${output}" pc_version)
  if(NOT pc_version STREQUAL version)
    message(FATAL_ERROR "pkg-config gives version ${pc_version}, the header ${version}")
  endif()
  run(${PKG_CONFIG} --cflags --libs zelkav64)
  string(STRIP "${output}" flags)
  string(FIND "${flags}" "-I${moved}/" include_at)
  string(FIND "${flags}" "-L${moved}/" lib_at)
  if(include_at LESS 0 OR lib_at LESS 0 OR NOT flags MATCHES "-lZelkav64")
    message(FATAL_ERROR "pkg-config flags do not follow the moved prefix: ${flags}")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run(${C_COMPILER} -std=c99 -Wall -Wextra -Werror -pedantic ${moved}/share/doc/Zelkav64/examples/minimal_host.c ${flags} -lm
      -Wl,-rpath,${moved}/lib -o ${WORK_DIR}/minimal_host_pkgconfig)
  run(${WORK_DIR}/minimal_host_pkgconfig)
  level("${output}" "output peak" out)
  expect_between("C host built with pkg-config" ${out} -12.9 -12.3)
endif()
