// log.log, the explorer's developer trace beside the explorer library: the
// start of the library and lines about the synchronised playback. Nothing
// reads it back.
//
// Each write appends a line break (CR LF) and one record, so the file begins
// with an empty line and its last record has no line break of its own. A
// record is the local time "[%2d-%2d %2d:%2d:%2d_%3d]" (month, day, hour,
// minute, second, millisecond), the category in brackets when there is one,
// and the message.
//
// Writers in every process that loads the library take turns: each write
// holds an exclusive lock (flock) on the log file while it appends, so the
// records of two processes never mix inside a line. A file that cannot be
// opened loses the line silently.
#pragma once

#include <ctime>
#include <string>

// Sets the log file: log.log when the name is null or empty; a relative
// name lies in the library's own folder, an absolute one is used as it is.
// Always 1.
int SetLogFileName(const char* name);
std::string LogFilePath();

// Appends a record (printf-style message). Sets the default file when none
// is set. Always 1, whether or not the line was written.
int WriteLog(const char* category, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The folder of the file the explorer library was loaded from, with a
// trailing '/' (the program's folder when the explorer is linked into it).
std::string LibraryFolder();

// One record as written, without its line break.
std::string LogRecord(const std::tm& local, int milliseconds, const std::string& category, const std::string& message);
