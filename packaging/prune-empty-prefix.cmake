# Run by CPack after it has staged the packages' files: a package with no
# file in the agent directory (the web console's page) gets no empty agent
# directory either, which CPack makes for every package.
foreach(component cockpit)
  set(dir "${CPACK_TEMPORARY_DIRECTORY}/${component}${CPACK_PACKAGING_INSTALL_PREFIX}")
  while(IS_DIRECTORY "${dir}" AND NOT dir STREQUAL "${CPACK_TEMPORARY_DIRECTORY}/${component}")
    file(GLOB inside "${dir}/*")
    if(inside)
      break()
    endif()
    file(REMOVE_RECURSE "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
