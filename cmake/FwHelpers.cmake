# A test's time-out bounds a hang, never its speed: twenty minutes, several
# times what the longest suite takes with the machine loaded at three times
# its cores (what a suite waits for inside has bounds of its own).
set(FW_TEST_TIMEOUT 1200)

# Whether one of the libraries, or one they link, is named by the pattern.
function(_fw_links_matching out pattern libs)
  set(_seen "")
  set(_todo ${libs})
  while(_todo)
    list(POP_FRONT _todo _lib)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" _lib "${_lib}")
    if(_lib MATCHES "${pattern}")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET ${_lib} OR _lib IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_lib})
    get_target_property(_type ${_lib} TYPE)
    get_target_property(_deps ${_lib} INTERFACE_LINK_LIBRARIES)
    if(_deps)
      list(APPEND _todo ${_deps})
    endif()
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_deps ${_lib} LINK_LIBRARIES)
      if(_deps)
        list(APPEND _todo ${_deps})
      endif()
    endif()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

set(FW_TEST_RUNTIME_DIR "${CMAKE_BINARY_DIR}/test-runtime")
file(MAKE_DIRECTORY "${FW_TEST_RUNTIME_DIR}")
file(CHMOD "${FW_TEST_RUNTIME_DIR}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
# Debian's odbcinst.ini turns the PostgreSQL driver's communication log on
# (CommLog=1), and the driver writes it to /tmp/psqlodbc_*.log, one file a
# process: the tests read the drivers from a copy in the build tree with
# that log and the driver's debug log off.
set(FW_TEST_ODBC_DIR "${CMAKE_BINARY_DIR}/test-odbc")
execute_process(COMMAND odbcinst -j OUTPUT_VARIABLE _fw_odbcinst ERROR_QUIET)
string(REGEX MATCH "DRIVERS\\.*: ([^\n]*)" _fw_match "${_fw_odbcinst}")
set(_fw_drivers "${CMAKE_MATCH_1}")
if(NOT _fw_drivers OR NOT EXISTS "${_fw_drivers}")
  set(_fw_drivers /etc/odbcinst.ini)
endif()
set(_fw_ini "")
if(EXISTS "${_fw_drivers}")
  file(READ "${_fw_drivers}" _fw_ini)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_fw_drivers}")
endif()
string(REGEX REPLACE "(^|\n)[ \t]*(CommLog|Debug)[ \t]*=[^\n]*" "\\1\\2=0" _fw_ini "${_fw_ini}")
file(WRITE "${FW_TEST_ODBC_DIR}/odbcinst.ini" "${_fw_ini}")
file(WRITE "${FW_TEST_ODBC_DIR}/odbc.ini" "")

# Qt makes a runtime folder below TMPDIR when XDG_RUNTIME_DIR is unset (a
# root shell, a container) and leaves it there: every test gets this one of
# the build tree instead, private as Qt wants it. The tests of the client's
# own fallback unset it themselves. Every test reads the ODBC drivers from
# the copy above.
function(fw_test_runtime_dir name)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION "XDG_RUNTIME_DIR=set:${FW_TEST_RUNTIME_DIR}"
                                                                     "ODBCSYSINI=set:${FW_TEST_ODBC_DIR}")
endfunction()

# fw_add_test(NAME name SOURCES ... [LIBS ...] [LABELS ...] [ENV ...] [TIMEOUT s])
# One GoogleTest executable, registered with CTest as one test.
function(fw_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${FW_TEST_TIMEOUT})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  fw_test_runtime_dir(${T_NAME})
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
  # The window's thread never calls the server: suites of the client's
  # windows watch it in every test.
  set(_watched e2e client shell snmptools)
  set(_watch FALSE)
  foreach(_label IN LISTS T_LABELS)
    if(_label IN_LIST _watched)
      set(_watch TRUE)
    endif()
  endforeach()
  if(_watch AND TARGET fw_fixture_gui_calls)
    _fw_links_matching(_qt "^Qt6::" "${T_LIBS}")
    if(_qt)
      target_link_libraries(${T_NAME} PRIVATE fw_fixture_gui_calls)
    endif()
  endif()
  if(T_ENV)
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${T_ENV}")
  endif()
endfunction()
