# Fails the build when a source file includes a header of a layer above its own.
# The layers, from the bottom: foundation; data; files, reports, exchange; then the
# command line and the GUI beside each other; the shell on top. A folder may include
# itself and what its entry below names; the core folders never include Qt's GUI modules.
# Run as: cmake -DSRC=<src folder> -P CheckLayers.cmake
cmake_minimum_required(VERSION 3.25)
set(core_gui_modules "QtWidgets|QtGui|QWidget|QApplication|QDialog|QMainWindow|QMessageBox")
set(allowed_foundation "foundation")
set(allowed_data "foundation|data")
set(allowed_files "foundation|data|files|reports|exchange")
set(allowed_reports "${allowed_files}")
set(allowed_exchange "${allowed_files}")
set(allowed_cli "${allowed_files}|cli")
set(allowed_ui "${allowed_files}|ui")
set(allowed_shell "${allowed_ui}|shell")
set(core_layers foundation data files reports exchange cli)

set(violations "")
foreach(layer foundation data files reports exchange cli ui shell)
  file(GLOB_RECURSE sources ${SRC}/${layer}/*.cpp ${SRC}/${layer}/*.h)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line ${includes})
      if(line MATCHES "#[ \t]*include[ \t]*\"([a-z_]+)/" AND NOT CMAKE_MATCH_1 MATCHES "^(${allowed_${layer}})$")
        string(APPEND violations "\n  ${source}: ${line}")
      elseif(layer IN_LIST core_layers AND line MATCHES "#[ \t]*include[ \t]*<(${core_gui_modules})")
        string(APPEND violations "\n  ${source}: ${line} (the core runs without a display)")
      endif()
    endforeach()
  endforeach()
endforeach()
if(violations)
  message(FATAL_ERROR "Includes that climb above their layer:${violations}")
endif()
