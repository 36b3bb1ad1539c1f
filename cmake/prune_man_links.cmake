# Keeps the man pages a host looks up (the header, its records and every ZQ... /
# DSPUAPI_... name) and drops Doxygen's link pages for record fields (Index.3,
# Name.3, ...), whose bare names would collide with other packages' pages.
# Argument: MAN_DIR.
file(GLOB pages RELATIVE ${MAN_DIR} ${MAN_DIR}/*.3)
foreach(page ${pages})
  if(NOT page MATCHES "^(zqdspapi\\.h|ZQ|DSPUAPI_)")
    file(REMOVE ${MAN_DIR}/${page})
  endif()
endforeach()
