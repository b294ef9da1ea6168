# Install rules and the Debian package. Programs go to PREFIX/sbin (the
# server and its set-up tool) and PREFIX/bin (the operator's programs); the
# read-only data to PREFIX/share/fleetwarden, where the programs look for it.
set(FW_DATA_DEST ${CMAKE_INSTALL_DATADIR}/fleetwarden)

install(TARGETS fleetwarden fleetwarden-dbsetup RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR})
install(TARGETS fleetwarden-client fleetwarden-config fwnexport RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/mibs/ DESTINATION ${FW_DATA_DEST}/mibs
        FILES_MATCHING PATTERN "*.txt")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/StyleSheets/ DESTINATION ${FW_DATA_DEST}/StyleSheets)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/DefaultCfgFile/ DESTINATION ${FW_DATA_DEST}/DefaultCfgFile)
# The tables' scripts only; the demo rows stay with the demo.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/sql/ DESTINATION ${FW_DATA_DEST}/sql
        FILES_MATCHING PATTERN "*.sql" PATTERN "demo-*" EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/fleetwarden)

# The example unit types: the demo's reference rows without demo units, made
# by the same generator so the two never drift apart.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(FW_EXAMPLE_TYPES ${PROJECT_BINARY_DIR}/data/sql/sqlite/example-types.sql
                     ${PROJECT_BINARY_DIR}/data/sql/postgresql/example-types.sql)
add_custom_command(OUTPUT ${FW_EXAMPLE_TYPES}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/scripts/gen-demo-data.py --example-types --out ${PROJECT_BINARY_DIR}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/gen-demo-data.py ${PROJECT_SOURCE_DIR}/data/demo/demo_units.py
          ${PROJECT_SOURCE_DIR}/idl/VxCore.idl
  COMMENT "Generating the example unit types' reference rows")

# Package documents Debian wants compressed: manual pages and the changelog.
set(FW_PACKAGE_MAINTAINER "The Fleetwarden Network developers <packaging@fleetwarden.invalid>"
    CACHE STRING "Maintainer of the Debian package: a name and a mail address")
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${PROJECT_BINARY_DIR}/debian/changelog.Debian @ONLY)
set(FW_MAN_PAGES fleetwarden.8 fleetwarden-dbsetup.8 fleetwarden-client.1 fleetwarden-config.1 fwnexport.1)
set(FW_PACKAGE_DOCS ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
  COMMAND gzip -9nf -k ${PROJECT_BINARY_DIR}/debian/changelog.Debian
  DEPENDS ${PROJECT_BINARY_DIR}/debian/changelog.Debian)
foreach(page IN LISTS FW_MAN_PAGES)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
    COMMAND gzip -9n -c ${PROJECT_SOURCE_DIR}/data/man/${page} > ${PROJECT_BINARY_DIR}/man/${page}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/data/man/${page})
  list(APPEND FW_PACKAGE_DOCS ${PROJECT_BINARY_DIR}/man/${page}.gz)
  string(REGEX MATCH "[0-9]$" section ${page})
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
add_custom_target(fw_package_data ALL DEPENDS ${FW_EXAMPLE_TYPES} ${FW_PACKAGE_DOCS})
install(FILES ${PROJECT_BINARY_DIR}/data/sql/sqlite/example-types.sql DESTINATION ${FW_DATA_DEST}/sql/sqlite)
install(FILES ${PROJECT_BINARY_DIR}/data/sql/postgresql/example-types.sql DESTINATION ${FW_DATA_DEST}/sql/postgresql)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/debian/copyright ${PROJECT_BINARY_DIR}/debian/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/fleetwarden)

# Maintainer scripts: the service account on configure, the unit that
# -install wrote stopped and removed with the package, the data on purge.
set(FW_SERVICE_NAME Warden_3_2)
set(FW_SERVICE_ACCOUNT fleetwarden)
foreach(script postinst prerm postrm)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/${script}.in ${PROJECT_BINARY_DIR}/debian/${script} @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/postinst ${PROJECT_BINARY_DIR}/debian/prerm
    ${PROJECT_BINARY_DIR}/debian/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME fleetwarden)
set(CPACK_PACKAGE_VENDOR "Fleetwarden Network")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Manages a fleet of VoIP gateway units over SNMP")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY fleetwarden)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The build keeps its debug information; the package does not.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${FW_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# dpkg shows the description as it stands: lines of at most 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "The server keeps the fleet in ODBC data sources, polls the units, reads
and writes their settings, listens for their traps and sends them their
configuration files; operators use it from a Qt desktop client. The
package ships the example unit types of the simulated demo units;
gateway models in the field need reference rows of their own.")
# The libraries the programs link (libsystemd0 for sd_notify among them) are
# found by dpkg-shlibdeps; the ODBC drivers are loaded at run time, so they
# are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# adduser: postinst and -install make the service account with it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, unixodbc, libsqliteodbc")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "odbc-postgresql")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "snmp")
include(CPack)
