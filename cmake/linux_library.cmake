# The Linux conventions of libZelkav64: a versioned SONAME with the usual links
# (libZelkav64.so.MAJOR.MINOR.PATCH, .so.MAJOR, .so for -lZelkav64), and a dynamic
# symbol table that holds the fifteen exports and nothing else. Anything more (the C++
# runtime's inline instantiations, above all their GNU-unique symbols) would bind other
# modules to ours and make glibc keep the library mapped after dlclose.
#
# Zelkav64.so, the name Windows-style hosts ask for ("Zelkav64.dll" on Windows), is one
# more link beside them, in the build folder and in the package.
set_target_properties(Zelkav64 PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})

# The export list is the module-definition file's: the version script is made from it,
# so the two platforms can never export different names.
file(STRINGS ${PROJECT_SOURCE_DIR}/src/dspapi/Zelkav64.def zq_def_lines REGEX "^[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*$")
set(zq_exports)
foreach(line ${zq_def_lines})
  string(STRIP "${line}" name)
  string(APPEND zq_exports "    ${name};\n")
endforeach()
set(ZQ_VERSION_SCRIPT ${PROJECT_BINARY_DIR}/package/Zelkav64.map)
file(CONFIGURE OUTPUT ${ZQ_VERSION_SCRIPT} CONTENT "{\n  global:\n${zq_exports}  local:\n    *;\n};\n")
set_property(TARGET Zelkav64 APPEND PROPERTY LINK_DEPENDS ${ZQ_VERSION_SCRIPT} ${PROJECT_SOURCE_DIR}/src/dspapi/Zelkav64.def)
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/dspapi/Zelkav64.def)

# The library finds its sibling stand-ins beside itself.
set_target_properties(Zelkav64 PROPERTIES BUILD_RPATH "$ORIGIN" INSTALL_RPATH "$ORIGIN")
target_link_options(Zelkav64 PRIVATE -Wl,--no-undefined -Wl,--enable-new-dtags -Wl,--version-script=${ZQ_VERSION_SCRIPT})

set(ZQ_WINDOWS_NAME_LINK Zelkav64${CMAKE_SHARED_LIBRARY_SUFFIX})
add_custom_command(TARGET Zelkav64 POST_BUILD
                   COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_SONAME_FILE_NAME:Zelkav64>
                           $<TARGET_FILE_DIR:Zelkav64>/${ZQ_WINDOWS_NAME_LINK}
                   VERBATIM)
