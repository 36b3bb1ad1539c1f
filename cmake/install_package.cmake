# What `cmake --install` puts into a prefix for a host developer: the library (on
# Windows the DLL, its import library and the .def), the public header, a CMake package
# config (find_package(Zelkav64 CONFIG) -> Zelkav64::Zelkav64), a pkg-config file, and
# under share/doc/Zelkav64 the reference (api.md) and the example hosts.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZQ_PACKAGE_VERSION 1.0.0)

target_include_directories(Zelkav64 INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                              $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS Zelkav64 EXPORT Zelkav64Targets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/zqdspapi.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/src/dspapi/Zelkav64.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
# The reference and the example hosts travel with the package.
install(FILES ${PROJECT_SOURCE_DIR}/docs/api.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/Zelkav64)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/Zelkav64/examples)

set(ZQ_CONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zelkav64)
install(EXPORT Zelkav64Targets NAMESPACE Zelkav64:: DESTINATION ${ZQ_CONFIG_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/Zelkav64Config.cmake.in
                              ${PROJECT_BINARY_DIR}/package/Zelkav64Config.cmake INSTALL_DESTINATION ${ZQ_CONFIG_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/Zelkav64ConfigVersion.cmake
                                 VERSION ${ZQ_PACKAGE_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/Zelkav64Config.cmake ${PROJECT_BINARY_DIR}/package/Zelkav64ConfigVersion.cmake
        DESTINATION ${ZQ_CONFIG_DIR})

# The library is named Zelkav64.so / Zelkav64.dll (no "lib" prefix): on Linux -l cannot
# find it by name, so the Libs line names the file itself. The prefix is the one given
# at configure time; `cmake --install --prefix` elsewhere rewrites it (below).
if(WIN32)
  set(ZQ_PKGCONFIG_LIBS "-L\${libdir} -lZelkav64")
else()
  set(ZQ_PKGCONFIG_LIBS "\${libdir}/Zelkav64${CMAKE_SHARED_LIBRARY_SUFFIX}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/zelkav64.pc.in ${PROJECT_BINARY_DIR}/package/zelkav64.pc.in @ONLY)
install(CODE "
  file(READ \"${PROJECT_BINARY_DIR}/package/zelkav64.pc.in\" pc)
  string(REGEX REPLACE \"^prefix=[^\\n]*\" \"prefix=\${CMAKE_INSTALL_PREFIX}\" pc \"\${pc}\")
  file(WRITE \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/zelkav64.pc\" \"\${pc}\")
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig/zelkav64.pc\")
")
