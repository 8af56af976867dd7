# Build speed: ccache when present, a faster linker when present, precompiled outside headers.

# Precompiled headers (GoogleTest, Qt): parsed once per target instead of once per source file.
# SARLO_PCH=OFF builds without them, to check that every file includes what it uses.
option(SARLO_PCH "Precompile the GoogleTest and Qt headers of the test programs and the UI" ON)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # ccache caches a file compiled with a precompiled header only when told to trust the header's
  # defines and time stamps (the header is rebuilt whenever its inputs change).
  set(sarlo_launcher ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${sarlo_launcher})
  set(CMAKE_C_COMPILER_LAUNCHER ${sarlo_launcher})
endif()

# lld links the large sanitizer test programs several times faster than the default linker.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld SARLO_HAVE_LLD)
if(SARLO_HAVE_LLD)
  add_link_options(-fuse-ld=lld)
endif()

set(SARLO_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)
set(SARLO_PCH_QT <QApplication> <QDialog> <QLabel> <QLineEdit> <QPushButton> <QTimer> <QTreeWidget>
    <QVBoxLayout> <QWidget>)

# sarlo_pch(<target> [GTEST] [QT] [QTEST]): precompiles the chosen outside headers for the target.
function(sarlo_pch target)
  cmake_parse_arguments(PCH "GTEST;QT;QTEST" "" "" ${ARGN})
  if(NOT SARLO_PCH)
    return()
  endif()
  set(headers)
  if(PCH_GTEST)
    list(APPEND headers ${SARLO_PCH_GTEST})
  endif()
  if(PCH_QT)
    list(APPEND headers ${SARLO_PCH_QT})
  endif()
  if(PCH_QTEST)
    list(APPEND headers <QTest>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
