# Fails when a plug-in source includes a header of the host's core: plug-ins see only the plug-in
# interfaces (pluginapi/, the viewer kit) and the platform layer.
include(${CMAKE_CURRENT_LIST_DIR}/IncludeRules.cmake)
check_includes("plugins" "^[ \t]*#[ \t]*include[ \t]*\"core/" "Plug-in includes the core")
message(STATUS "plug-ins include nothing of the core")
