# One precompiled header of the Qt and standard headers most client files
# include, built once and reused by every target that links Qt Widgets:
# parsing them took about a quarter of a client file's compile time.
# GCC only: the fuzz build's clang refuses a header precompiled with fewer
# macros defined than its user has (each Qt module adds one).
set(FW_PCH_HEADERS
  <algorithm> <atomic> <chrono> <functional> <map> <memory> <mutex> <string> <thread> <vector>
  <QApplication> <QCheckBox> <QComboBox> <QDialog> <QGroupBox> <QHeaderView> <QLabel> <QLineEdit>
  <QMenu> <QPainter> <QPointer> <QPushButton> <QString> <QTimer> <QTreeWidget> <QVBoxLayout> <QWidget>)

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

# Called once, after every folder has added its targets.
function(fw_precompile_qt_targets)
  if(NOT FW_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  add_library(fw_pch OBJECT ${PROJECT_SOURCE_DIR}/cmake/fw_pch.cc)
  target_link_libraries(fw_pch PRIVATE Qt6::Widgets)
  target_precompile_headers(fw_pch PRIVATE ${FW_PCH_HEADERS})
  _fw_targets_below(${PROJECT_SOURCE_DIR} all)
  foreach(t IN LISTS all)
    get_target_property(type ${t} TYPE)
    if(t STREQUAL "fw_pch" OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    _fw_links_widgets(${t} widgets)
    if(widgets)
      target_precompile_headers(${t} REUSE_FROM fw_pch)
    endif()
  endforeach()
endfunction()
