# zq_add_version_resource(TARGET DESCRIPTION ORIGINAL_FILE_NAME): a VERSIONINFO
# resource in a Windows binary, with the file and product version of the project
# (read from the public header) and the description Explorer shows.
function(zq_add_version_resource target description original_name)
  if(NOT WIN32)
    return()
  endif()
  enable_language(RC)
  set(ZQ_RESOURCE_DESCRIPTION "${description}")
  set(ZQ_RESOURCE_ORIGINAL_NAME "${original_name}")
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(ZQ_RESOURCE_FILE_TYPE "0x1L")  # VFT_APP
  else()
    set(ZQ_RESOURCE_FILE_TYPE "0x2L")  # VFT_DLL
  endif()
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_info.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
