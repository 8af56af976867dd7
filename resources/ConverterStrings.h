// Texts of the log converter and the XML-to-text converter (dialogs, boxes, command line).
#pragma once

#include <string_view>

namespace res
{

// ---- Log converter ----
inline constexpr std::string_view kConvertTbpNmeaTitle = "Convert TBP-Log to NMEA-Log";
inline constexpr std::string_view kConvertTbpGmlTitle = "Convert TBP-Log to GML-Log";
inline constexpr std::string_view kConvertTbpTraceTitle = "Convert TBP-Log to Trace-Log";
inline constexpr std::string_view kConvertTbpGpxTitle = "Convert TBP-Log to GPX-Log";
inline constexpr std::string_view kConvertNmeaGpxTitle = "Convert NMEA-Log to GPX-Log";
inline constexpr std::string_view kConvertTbpInputLabel = "TBP-log file name and path:";
inline constexpr std::string_view kConvertNmeaInputLabel = "NMEA-log file name and path:";
inline constexpr std::string_view kConvertNmeaOutputLabel = "NMEA-Log file path:";
inline constexpr std::string_view kConvertGmlOutputLabel = "GML-log file path:";
inline constexpr std::string_view kConvertTraceOutputLabel = "Trace-Log file path:";
inline constexpr std::string_view kConvertGpxOutputLabel = "GPX-log file path:";
inline constexpr std::string_view kConvertButton = "Convert";
inline constexpr std::string_view kConvertOkButton = "OK";
inline constexpr std::string_view kConvertStopButton = "Stop";
inline constexpr std::string_view kBrowseButton = "...";
inline constexpr std::string_view kSelectInputTitle = "Select path and name of the file";
inline constexpr std::string_view kSelectOutputFolderTitle = "Select the output folder";
// File-dialog filters (description and patterns).
inline constexpr std::string_view kNmeaLogFilter = "NMEA Log File (*.log *.nmea *.txt);;All Files (*)";
// Unlike the NMEA filter above, this one has no All Files entry, so a TBP log is listed only when
// its name ends in .log or .tbp.
inline constexpr std::string_view kTbpLogFilter = "TBP Log File (*.log *.tbp)";
// Why a conversion cannot start or did not finish (dialog status line, standard error).
inline constexpr std::string_view kConvertInputMissing = "The input file %s cannot be read: %s";
// Takes the folder path alone. The neighbouring texts for an unreadable input and an unwritable
// folder take a path and then a reason, so the three cannot share one argument list.
inline constexpr std::string_view kConvertFolderMissing = "The output folder %s does not exist.";
inline constexpr std::string_view kConvertFolderNotWritable = "The output folder %s cannot be written: %s";
// One placeholder, the output path. The advice works because a different folder gives a different
// full path even when the file name stays the same.
inline constexpr std::string_view kConvertOutputIsInput =
    "The output %s would be the input file itself; choose another output folder.";
inline constexpr std::string_view kConvertNotStarted = "The recording into %s could not be started.";
inline constexpr std::string_view kConvertReadFailed = "Reading the input file %s failed: %s";
inline constexpr std::string_view kConvertWriteFailed = "Writing %s failed; the file is not complete.";
// A reason, not a whole message: lower case and without a full stop, so it fits after the colon of
// a text such as kConvertInputMissing, giving "The input file /dev/null cannot be read: not a
// regular file".
inline constexpr std::string_view kConvertNotRegular = "not a regular file";
inline constexpr std::string_view kConvertOutputGone =
    "The output file %s was removed before the conversion ended; nothing was kept.";
// Two paths in this order: the output that was wanted, then the partial file that was removed.
// Both are %s, so swapped arguments would still format and name the wrong file as removed.
inline constexpr std::string_view kConvertOutputMoved =
    "The output file %s was moved (or its folder renamed) before the conversion ended; its partial file "
    "%s was removed and nothing was kept.";
// Says that nothing was kept, whereas kConvertStopped says the output holds what was converted so
// far. Choose between them by whether the file still exists.
inline constexpr std::string_view kConvertAbandoned =
    "The conversion into %s was stopped before its end; its partial file was removed and nothing was kept.";
// The first path is the intended output, the second the place where the leftover partial file
// lies, which the user needs in order to delete it by hand.
inline constexpr std::string_view kConvertPartLeft =
    "The conversion into %s did not end whole, and its partial file could not be removed: it is left at %s.";
// The input held nothing the output type records: the empty output is removed.
inline constexpr std::string_view kConvertNothingFound = "%s holds no %s; nothing was converted and no file was kept.";
// The kConvertNeeds texts are singular noun phrases without an article or full stop, because they
// fill the second placeholder of kConvertNothingFound: "run1.log holds no NMEA sentence; nothing
// was converted and no file was kept."
inline constexpr std::string_view kConvertNeedsNmea = "NMEA sentence";
// The two literals join into one phrase, so the blank after "data," must stay or the words run
// together.
inline constexpr std::string_view kConvertNeedsGml = "measurement message for a GML log (channel tracking data, "
                                                     "navigation subframes, timebase pulses, acquisition data)";
inline constexpr std::string_view kConvertNeedsTrace = "trace message";
// Track wording for TBP input, which speaks of messages; the next text is its counterpart for NMEA
// input, which speaks of sentences.
inline constexpr std::string_view kConvertNeedsTbpTrack = "message with a position or speed";
inline constexpr std::string_view kConvertNeedsNmeaTrack = "sentence with a position or speed";
// What a conversion did.
inline constexpr std::string_view kConvertDone = "Converted %s (%llu bytes) into %s.";
// The counts come before the path here, while kConvertDone begins with the input path. Both counts
// need unsigned long long arguments to match %llu: 4096 and 10000 give "Stopped after 4096 of
// 10000 bytes", followed by the output path.
inline constexpr std::string_view kConvertStopped = "Stopped after %llu of %llu bytes; %s holds what was converted.";

// ---- Command line ----
inline constexpr std::string_view kCommandLineUsage =
    "usage: sarlo-workbench -i TBP-LOG -o FOLDER\n"
    "Converts the recorded TBP raw log into a GML log in the existing folder, named after the input\n"
    "(\"run1.tbp.log\" gives \"run1.tbp.gml\"), prints the file written and exits without a window.\n"
    "Exit status 0 when the GML log was written whole, 1 otherwise (missing input, missing or\n"
    "unwritable folder, input not a regular file, output = input, a failed read or write, no GML\n"
    "measurement in the log, output removed while converting). SIGTERM, SIGINT or SIGHUP stop it:\n"
    "its partial file is removed, it says so and ends by that signal. A path with blanks is given quoted.";
// A command-line conversion ended by a signal (SIGTERM, ...): the signal, the bytes read, the input's size.
inline constexpr std::string_view kCommandLineStoppedBySignal = "Stopped by %s after %llu of %llu bytes of %s.";

// ---- XML-to-text converter ----
inline constexpr std::string_view kXmlConverterTitle = "File converter";
// The pieces join into one paragraph without line breaks, so each piece but the last ends in a
// blank.
inline constexpr std::string_view kXmlConverterIntro =
    "This tool can be used to convert XML files to the tab-based text files. Generated files can be opened in "
    "Excel for instance. In the XML tags field specify wanted XML tags in wanted order.";
// Blanks separate the tags, so "time lat lon" names three tags, and their order is part of the
// input.
inline constexpr std::string_view kXmlConverterTagsLabel = "XML tags (space separated in wanted order):";
inline constexpr std::string_view kXmlConverterInputLabel = "Input file (XML file):";
inline constexpr std::string_view kXmlConverterOutputLabel = "Output file (tabified result file):";
inline constexpr std::string_view kXmlConverterBrowse = "Browse...";
inline constexpr std::string_view kXmlConverterConvert = "Convert";
inline constexpr std::string_view kXmlConverterClose = "Close";
// Double semicolons separate the filters in Qt's file dialogs, and the first is the one
// preselected by default, here *.out rather than *.xml.
inline constexpr std::string_view kXmlInputFilter = "Sarlo Analyzer OUT (*.out);;XML Files (*.xml);;All Files (*)";
inline constexpr std::string_view kXmlOutputFilter = "TXT Files (*.txt);;All Files (*)";
inline constexpr std::string_view kXmlTagsMissing = "XML tags are missing!";
inline constexpr std::string_view kXmlInputMissing = "Input filename is missing!";
inline constexpr std::string_view kXmlOutputMissing = "Output filename is missing!";
// Ends in a colon and a blank and has no placeholder: the detail is appended, not formatted in.
// The other two "failed: " texts of this converter have the same shape.
inline constexpr std::string_view kXmlInputOpenFailed = "Input file open failed: ";
inline constexpr std::string_view kXmlOutputExists = "Output file exist. Overwrite it?";
inline constexpr std::string_view kXmlOutputOpenFailed = "Output file open failed: ";
inline constexpr std::string_view kXmlOutputIsInput = "The output file is the input file; choose another output file.";
inline constexpr std::string_view kXmlNotXml = "Incorrect input file (not XML).";
inline constexpr std::string_view kXmlConverted = "File converted ok.";
inline constexpr std::string_view kXmlNothingFound = "File conversion failure (e.g. no specified tags found).";
inline constexpr std::string_view kXmlOutputWriteFailed = "Output file write failed: ";

} // namespace res
