# The reference generated from the public header's comments: HTML into
# share/doc/Zelkav64/reference and man pages into share/man/man3 of the package. Any
# Doxygen warning (an undocumented declaration, a parameter without its entry) fails
# the build. Without Doxygen the package has the guide (api.md) only.
find_program(ZQ_DOXYGEN doxygen)
option(ZQ_API_REFERENCE "Generate the reference from include/zqdspapi.h with Doxygen" ON)
if(NOT ZQ_API_REFERENCE OR NOT ZQ_DOXYGEN)
  return()
endif()
include(GNUInstallDirs)
set(ZQ_REFERENCE_DIR ${PROJECT_BINARY_DIR}/api-reference)
add_custom_command(OUTPUT ${ZQ_REFERENCE_DIR}/html/index.html
                   COMMAND ${CMAKE_COMMAND} -E rm -rf ${ZQ_REFERENCE_DIR}
                   COMMAND ${CMAKE_COMMAND} -E env ZQ_SOURCE_DIR=${PROJECT_SOURCE_DIR} ZQ_DOXYGEN_OUT=${ZQ_REFERENCE_DIR}
                           ZQ_VERSION=${PROJECT_VERSION} ${ZQ_DOXYGEN} ${PROJECT_SOURCE_DIR}/Doxyfile
                   COMMAND ${CMAKE_COMMAND} -DMAN_DIR=${ZQ_REFERENCE_DIR}/man/man3 -P ${PROJECT_SOURCE_DIR}/cmake/prune_man_links.cmake
                   DEPENDS ${PROJECT_SOURCE_DIR}/Doxyfile ${PROJECT_SOURCE_DIR}/include/zqdspapi.h
                           ${PROJECT_SOURCE_DIR}/cmake/prune_man_links.cmake
                   COMMENT "Reference from include/zqdspapi.h (Doxygen, warnings are errors)" VERBATIM)
add_custom_target(api_reference ALL DEPENDS ${ZQ_REFERENCE_DIR}/html/index.html)
install(DIRECTORY ${ZQ_REFERENCE_DIR}/html/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/Zelkav64/reference)
install(DIRECTORY ${ZQ_REFERENCE_DIR}/man/man3/ DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)
