# Debian packages (cpack -G DEB), one per install component:
#   tools   - the seven programs, their catalogues and manual pages, for a
#             machine with the agent (real or stand-in);
#   standin - the stand-in agent: its libraries, SOVcoresrv (a systemd
#             service) and default tree;
#   cockpit - the monitoring settings page of the web console (Cockpit),
#             over sovmonctl: files only, for every architecture.
# The programs live in the agent directory; the system's places get what an
# administrator looks for there: the programs on PATH (links in /usr/sbin),
# the manual pages in section 8, the service unit, and each package's
# copyright and changelog.
set(SOV_PACKAGE_MAINTAINER "SORVANE tools maintainers <sorvane-tools@mirovan.example>"
    CACHE STRING "Maintainer of the Debian packages, as \"Name <address>\"")
if(NOT SOV_PACKAGE_MAINTAINER MATCHES "^[^<>]+ <[^<>@ ]+@[^<>@ ]+\\.[^<>@ ]+>$")
  message(FATAL_ERROR "SOV_PACKAGE_MAINTAINER must read \"Name <user@host.domain>\", not \"${SOV_PACKAGE_MAINTAINER}\"")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sorvane-hw)
set(CPACK_PACKAGE_VENDOR "MIROVAN")
set(CPACK_PACKAGE_CONTACT "${SOV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SOV_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SOURCE sorvane-hw)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX "${SOV_AGENT_DIR}")
set(CPACK_COMPONENTS_ALL tools standin cockpit)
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
set(CPACK_DEBIAN_COCKPIT_PACKAGE_NAME sorvane-hw-cockpit)
# The page runs the tools' sovmonctl through Cockpit's bridge; it holds no
# binary of its own.
set(CPACK_DEBIAN_COCKPIT_PACKAGE_DEPENDS "cockpit-bridge, sorvane-hw-tools (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_COCKPIT_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_COCKPIT_PACKAGE_SHLIBDEPS OFF)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/prune-empty-prefix.cmake)
# The tools need an agent: the real one or the stand-in, either of which
# provides the virtual package sorvane-hw-agent (for an agent installed
# another way, README shows a local package that provides it).
set(SOV_AGENT_VIRTUAL_PACKAGE sorvane-hw-agent)
# The settings' journal entries load libsystemd when they are sent (dlopen),
# where dpkg-shlibdeps does not see it.
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "${SOV_AGENT_VIRTUAL_PACKAGE}, libsystemd0")
set(CPACK_DEBIAN_STANDIN_PACKAGE_PROVIDES "${SOV_AGENT_VIRTUAL_PACKAGE}")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "administration tools of the SORVANE HostWarden agent
SOVmonsetup (full-screen monitoring settings console), SOVlauncher (tool
menu), sovprodreg (product link tool), volrecfix (file-system log
converter), raidsvcsetup (RAID monitor start-up entries), sovrelease
(agent version) and sovmonctl (the console's settings from the command
line), with their English and Japanese string catalogues and
sovmonctl's Japanese messages, installed in the agent directory
${SOV_AGENT_DIR}, linked into /usr/sbin, with manual pages in section 8
and bash completion for sovmonctl. They need an agent's libraries
in ${SOV_AGENT_DIR}/lib (the virtual package sorvane-hw-agent): the real
agent's, or the stand-in's (package sorvane-hw-standin).")
set(CPACK_COMPONENT_STANDIN_DESCRIPTION "stand-in for the SORVANE HostWarden agent
The agent's libraries and its core service SOVcoresrv as a stand-in, with a
default agent tree, so that the administration tools run end to end where
the real agent is not installed; SOVcoresrv runs as the systemd service
SOVcoresrv.service. Not for a machine with the real agent.")
set(CPACK_COMPONENT_COCKPIT_DESCRIPTION "monitoring settings page of the web console for the HostWarden agent
A Cockpit page, Monitoring settings among the host's tools, that shows
and changes the agent's monitoring settings through sovmonctl, with the
console's labels, rules and texts in English or Japanese, and draws each
file system's use against its thresholds.")

# The stand-in seeds a new agent tree from its defaults and starts the core
# service; removing it stops the service, and a purge takes the tree's
# state away again.
set(SOV_STANDIN_SCRIPTS "")
foreach(script postinst prerm postrm)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/standin-${script}.in
                 ${CMAKE_BINARY_DIR}/packaging/standin/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND SOV_STANDIN_SCRIPTS ${CMAKE_BINARY_DIR}/packaging/standin/${script})
endforeach()
set(CPACK_DEBIAN_STANDIN_PACKAGE_CONTROL_EXTRA "${SOV_STANDIN_SCRIPTS}")
set(CPACK_DEBIAN_STANDIN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The system's places, outside the agent directory.
set(SOV_SYSTEMD_UNIT_DIR /lib/systemd/system CACHE PATH "Where the stand-in's systemd unit is installed")
configure_file(${PROJECT_SOURCE_DIR}/packaging/SOVcoresrv.service.in ${CMAKE_BINARY_DIR}/packaging/SOVcoresrv.service
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/SOVcoresrv.service DESTINATION ${SOV_SYSTEMD_UNIT_DIR}
        COMPONENT standin)

# Programs on PATH: links from /usr/sbin into the agent directory, which
# stays their home (they find the agent's libraries and files from there).
set(SOV_PATH_PROGRAMS SOVmonsetup SOVlauncher sovprodreg volrecfix raidsvcsetup sovrelease sovmonctl)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/packaging/sbin)
foreach(program IN LISTS SOV_PATH_PROGRAMS)
  file(CREATE_LINK ${SOV_AGENT_DIR}/bin/${program} ${CMAKE_BINARY_DIR}/packaging/sbin/${program} SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/sbin/${program} DESTINATION /usr/sbin COMPONENT tools)
endforeach()

# Per package: the machine-readable copyright, the changelog (gzip -9n, as
# Debian ships it) and lintian's notes on what is deliberate here.
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
find_program(SOV_GZIP gzip REQUIRED)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
                   COMMAND ${SOV_GZIP} -9nc ${CMAKE_BINARY_DIR}/packaging/changelog > ${CMAKE_BINARY_DIR}/packaging/changelog.gz
                   DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog)
add_custom_target(sov_package_docs ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
foreach(component tools standin cockpit)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
          DESTINATION /usr/share/doc/sorvane-hw-${component} COMPONENT ${component})
endforeach()
foreach(component tools standin)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides-${component}
          DESTINATION /usr/share/lintian/overrides COMPONENT ${component}
          RENAME sorvane-hw-${component})
endforeach()

include(CPack)
