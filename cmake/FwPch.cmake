# Precompiled headers of what most files include, each built once and reused
# by every target of its kind: the Qt and standard headers for targets that
# link Qt Widgets (parsing them took about a quarter of a client file's
# compile time), GoogleTest and gMock for the test programs, and omniORB's
# for the targets that link it (every stub header includes it; its header
# makes static objects of the library's, so only where it is linked).
# GCC only: the fuzz build's clang refuses a header precompiled with fewer
# macros defined than its user has (each Qt module adds one).
set(FW_PCH_HEADERS
  <algorithm> <atomic> <chrono> <functional> <map> <memory> <mutex> <string> <thread> <vector>
  <QApplication> <QCheckBox> <QComboBox> <QDialog> <QGroupBox> <QHeaderView> <QLabel> <QLineEdit>
  <QMenu> <QPainter> <QPointer> <QPushButton> <QString> <QTimer> <QTreeWidget> <QVBoxLayout> <QWidget>)
set(FW_PCH_STD_HEADERS
  <algorithm> <atomic> <chrono> <functional> <map> <memory> <mutex> <string> <thread> <vector>)
set(FW_PCH_TEST_HEADERS <gtest/gtest.h> <gmock/gmock.h>)
set(FW_PCH_ORB_HEADERS <omniORB4/CORBA.h>)

option(FW_PCH "Precompile the common Qt headers (GCC)" ON)

# Whether a target of ours links Qt Widgets, directly or through others.
function(_fw_links_widgets target out)
  _fw_links_matching(result "^Qt6::Widgets$" "${target}")
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(_fw_targets_below dir out)
  get_property(t DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(s IN LISTS subs)
    _fw_targets_below(${s} st)
    list(APPEND t ${st})
  endforeach()
  set(${out} ${t} PARENT_SCOPE)
endfunction()

# One target per kind, whose precompiled header the targets reuse: a
# program for the programs (-fPIE), an object library for the libraries
# (-fPIC), since GCC takes a header only with the setting it was made with.
function(_fw_pch_target name type)
  cmake_parse_arguments(P "" "" "LIBS;HEADERS" ${ARGN})
  if(type STREQUAL "EXECUTABLE")
    add_executable(${name} ${PROJECT_SOURCE_DIR}/cmake/fw_pch_main.cc)
  else()
    add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/fw_pch.cc)
  endif()
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_precompile_headers(${name} PRIVATE ${P_HEADERS})
endfunction()

# Called once, after every folder has added its targets.
function(fw_precompile_qt_targets)
  if(NOT FW_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  _fw_targets_below(${PROJECT_SOURCE_DIR} all)
  set(kinds "")
  foreach(t IN LISTS all)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cc|cpp|cxx)$")
    if(NOT sources)
      continue()
    endif()
    _fw_links_widgets(${t} widgets)
    _fw_links_matching(test "^GTest::" "${t}")
    _fw_links_matching(orb "^PkgConfig::OMNIORB$" "${t}")
    # Qt's targets bring -fPIC to programs too.
    if(widgets AND test)
      set(kind fw_pch_qt_test)
    elseif(widgets)
      set(kind fw_pch)
    elseif(test AND orb)
      set(kind fw_pch_test_orb)
    elseif(test)
      set(kind fw_pch_test)
    elseif(orb)
      set(kind fw_pch_orb)
    else()
      continue()
    endif()
    set(pch_type OBJECT_LIBRARY)
    if(NOT widgets AND type STREQUAL "EXECUTABLE")
      set(pch_type EXECUTABLE)
      string(APPEND kind _program)
    endif()
    if(NOT kind IN_LIST kinds)
      list(APPEND kinds ${kind})
      if(kind STREQUAL "fw_pch")
        _fw_pch_target(${kind} ${pch_type} LIBS Qt6::Widgets HEADERS ${FW_PCH_HEADERS})
      elseif(kind STREQUAL "fw_pch_qt_test")
        _fw_pch_target(${kind} ${pch_type} LIBS Qt6::Widgets GTest::gmock HEADERS ${FW_PCH_HEADERS} ${FW_PCH_TEST_HEADERS})
      elseif(kind MATCHES "^fw_pch_test_orb")
        _fw_pch_target(${kind} ${pch_type} LIBS GTest::gmock PkgConfig::OMNIORB
                       HEADERS ${FW_PCH_STD_HEADERS} ${FW_PCH_ORB_HEADERS} ${FW_PCH_TEST_HEADERS})
      elseif(kind MATCHES "^fw_pch_test")
        _fw_pch_target(${kind} ${pch_type} LIBS GTest::gmock HEADERS ${FW_PCH_STD_HEADERS} ${FW_PCH_TEST_HEADERS})
      else()
        _fw_pch_target(${kind} ${pch_type} LIBS PkgConfig::OMNIORB HEADERS ${FW_PCH_STD_HEADERS} ${FW_PCH_ORB_HEADERS})
      endif()
    endif()
    target_precompile_headers(${t} REUSE_FROM ${kind})
  endforeach()
endfunction()
