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
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Fleetwarden Network developers <fleetwarden@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_PACKAGE_DESCRIPTION
    "The server keeps the fleet in ODBC data sources, polls the units, reads and writes their settings, listens for their traps and sends them their configuration files; operators use it from a Qt desktop client.")
# The libraries the programs link are found by dpkg-shlibdeps; the ODBC
# drivers are loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "unixodbc, libsqliteodbc")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "odbc-postgresql")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "snmp")
include(CPack)
