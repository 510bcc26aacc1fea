# Debian packages (cpack -G DEB), one per install component:
#   tools   - the six programs, their catalogues and manual pages, for a
#             machine with the agent (real or stand-in);
#   standin - the stand-in agent: its libraries, SOVcoresrv and default tree.
# Both install under the agent directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sorvane-hw)
set(CPACK_PACKAGE_VENDOR "MIROVAN")
set(CPACK_PACKAGE_CONTACT "SORVANE tools maintainers <root@localhost>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${SOV_AGENT_DIR}")
set(CPACK_COMPONENTS_ALL tools standin)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# Packages carry the programs without their debugging symbols.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Dependencies come from the binaries (dpkg-shlibdeps). The agent's
# libraries are the agent's own, not a package's: they are looked up in the
# build's library directory and need no package of their own here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS "${CMAKE_BINARY_DIR}/agent")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME sorvane-hw-tools)
set(CPACK_DEBIAN_STANDIN_PACKAGE_NAME sorvane-hw-standin)
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "administration tools of the SORVANE HostWarden agent
SOVmonsetup (full-screen monitoring settings console), SOVlauncher (tool
menu), sovprodreg (product link tool), volrecfix (file-system log
converter), raidsvcsetup (RAID monitor start-up entries) and sovrelease
(agent version), with their English and Japanese string catalogues and
manual pages, installed under ${SOV_AGENT_DIR}. They need the agent's
libraries in ${SOV_AGENT_DIR}/lib: the real agent's, or the stand-in's
(package sorvane-hw-standin).")
set(CPACK_COMPONENT_STANDIN_DESCRIPTION "stand-in for the SORVANE HostWarden agent
The agent's libraries and its core service SOVcoresrv as a stand-in, with a
default agent tree, so that the administration tools run end to end where
the real agent is not installed. Not for a machine with the real agent.")

# The stand-in seeds a new agent tree from its defaults, and a purge takes
# that state away again.
foreach(script postinst postrm)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/standin-${script}.in
                 ${CMAKE_BINARY_DIR}/packaging/standin/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_STANDIN_PACKAGE_CONTROL_EXTRA
    "${CMAKE_BINARY_DIR}/packaging/standin/postinst;${CMAKE_BINARY_DIR}/packaging/standin/postrm")
set(CPACK_DEBIAN_STANDIN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
