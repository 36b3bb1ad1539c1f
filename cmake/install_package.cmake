# What `cmake --install` puts into a prefix for a host developer: the library (on Linux
# libZelkav64.so.MAJOR.MINOR.PATCH with its links; on Windows the DLL, the import
# libraries for mingw and for Microsoft's linker, the .def and the cross toolchain file
# the examples build with), the public header, a CMake package config
# (find_package(Zelkav64 CONFIG) -> Zelkav64::Zelkav64), a relocatable pkg-config file,
# and under share/doc/Zelkav64 the guide (api.md), the changelog and the example hosts.
# The generated reference (HTML, man pages) is added by cmake/api_reference.cmake.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZQ_PACKAGE_VERSION ${PROJECT_VERSION})
set(ZQ_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/Zelkav64)

target_include_directories(Zelkav64 INTERFACE $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
                                              $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS Zelkav64 EXPORT Zelkav64Targets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/zqdspapi.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/src/dspapi/Zelkav64.def DESTINATION ${CMAKE_INSTALL_LIBDIR})
  # Zelkav64.lib for Microsoft's linker, made from the .def: preferably in the short
  # import format of that linker's own tools (llvm-dlltool); without LLVM, binutils'
  # dlltool of the cross toolchain writes the long format, which the linker takes too.
  find_program(ZQ_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 llvm-dlltool-15 llvm-dlltool-16 x86_64-w64-mingw32-dlltool
               REQUIRED)
  set(ZQ_MSVC_IMPORT_LIBRARY ${PROJECT_BINARY_DIR}/package/Zelkav64.lib)
  add_custom_command(OUTPUT ${ZQ_MSVC_IMPORT_LIBRARY}
                     COMMAND ${ZQ_DLLTOOL} -m i386:x86-64 -d ${PROJECT_SOURCE_DIR}/src/dspapi/Zelkav64.def
                             -l ${ZQ_MSVC_IMPORT_LIBRARY}
                     DEPENDS ${PROJECT_SOURCE_DIR}/src/dspapi/Zelkav64.def
                     COMMENT "Import library for Microsoft's linker: Zelkav64.lib" VERBATIM)
  add_custom_target(Zelkav64_msvc_import_library ALL DEPENDS ${ZQ_MSVC_IMPORT_LIBRARY})
  install(FILES ${ZQ_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  # The toolchain file a Linux machine cross-builds a host against this package with.
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/package/mingw-w64-x86_64.cmake DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Zelkav64)
else()
  # The name a Windows-style host loads by (Zelkav64.dll there) beside the real file.
  file(CREATE_LINK libZelkav64.so.${PROJECT_VERSION_MAJOR} ${PROJECT_BINARY_DIR}/package/${ZQ_WINDOWS_NAME_LINK} SYMBOLIC)
  install(FILES ${PROJECT_BINARY_DIR}/package/${ZQ_WINDOWS_NAME_LINK} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
# The guide and the example hosts travel with the package.
install(FILES ${PROJECT_SOURCE_DIR}/docs/api.md ${PROJECT_SOURCE_DIR}/CHANGELOG.md DESTINATION ${ZQ_DOC_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${ZQ_DOC_DIR}/examples)

set(ZQ_CONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Zelkav64)
install(EXPORT Zelkav64Targets NAMESPACE Zelkav64:: DESTINATION ${ZQ_CONFIG_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/Zelkav64Config.cmake.in
                              ${PROJECT_BINARY_DIR}/package/Zelkav64Config.cmake INSTALL_DESTINATION ${ZQ_CONFIG_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/Zelkav64ConfigVersion.cmake
                                 VERSION ${ZQ_PACKAGE_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/Zelkav64Config.cmake ${PROJECT_BINARY_DIR}/package/Zelkav64ConfigVersion.cmake
        DESTINATION ${ZQ_CONFIG_DIR})

# The pkg-config file finds the prefix from its own place (${pcfiledir}), so the
# package works wherever it is installed or moved to.
set(ZQ_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH ZQ_PKGCONFIG_TO_PREFIX /prefix/${ZQ_PKGCONFIG_DIR} /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/zelkav64.pc.in ${PROJECT_BINARY_DIR}/package/zelkav64.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/zelkav64.pc DESTINATION ${ZQ_PKGCONFIG_DIR})
