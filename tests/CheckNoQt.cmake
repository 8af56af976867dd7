# Fails when a source file of a core folder includes a Qt header.
include(${CMAKE_CURRENT_LIST_DIR}/IncludeRules.cmake)
check_includes("platform;xml;messages;protocols;pluginapi;core;recording;replay;datafiles;converters;flashing"
               "^[ \t]*#[ \t]*include[ \t]*[<\"](Q[A-Za-z0-9_]*|Qt[A-Za-z0-9_]*/[^>\"]*)[>\"]"
               "Qt header included in the core")
message(STATUS "core folders are free of Qt includes")
