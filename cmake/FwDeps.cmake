# Every third-party package the project links, found once for all folders.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)

pkg_check_modules(OMNIORB REQUIRED IMPORTED_TARGET omniORB4 omniDynamic4 omnithread4)
pkg_check_modules(NETSNMP REQUIRED IMPORTED_TARGET netsnmp)
pkg_check_modules(XERCES REQUIRED IMPORTED_TARGET xerces-c)
pkg_check_modules(ODBC REQUIRED IMPORTED_TARGET odbc)
# sd_notify: the server tells systemd, or the program's own runner, when it serves.
pkg_check_modules(SYSTEMD REQUIRED IMPORTED_TARGET libsystemd)
find_library(XALAN_C_LIB xalan-c REQUIRED)
find_library(XALAN_MSG_LIB xalanMsg REQUIRED)
find_program(OMNIIDL omniidl REQUIRED)

# Qt 6 Widgets for the operator programs' windows; Test drives them offscreen;
# Network serves the desktop client's single-instance local socket.
find_package(Qt6 REQUIRED COMPONENTS Widgets Network Test PrintSupport)
