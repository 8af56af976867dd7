# Fails when the recording library reaches up into the data files: the data files build on recording
# (its log text files and navigation records), never the other way round.
include(${CMAKE_CURRENT_LIST_DIR}/IncludeRules.cmake)
check_includes("recording"
               "^[ \t]*#[ \t]*include[ \t]*\"datafiles/"
               "Data-file header included in the recording library")
message(STATUS "the recording library does not include the data files")
