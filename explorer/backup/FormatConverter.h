// The format conversion of a backed-up copy by the system's ffmpeg program:
// format 1 an MPEG-4 AVI, format 2 an MPEG program stream (PAL VCD at
// 720 x 576). The converter reads the staged copy and writes "_tp" beside
// it; the staged copy is deleted, and the output, when there is one, is
// renamed to the final path (replacing a file there) once complete. Without
// output the backup folder receives nothing, a file already at the final
// path (an earlier backup of that name) stays, and the outcome says why.
//
// Runs on the conversion thread; touches only the three files.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>
#include <vector>

inline constexpr int kFormatNone = 0;
inline constexpr int kFormatMpeg4Avi = 1;
inline constexpr int kFormatMpegProgram = 2;

// The result of a conversion thread: 0 while it runs (or none ran).
inline constexpr int kConversionRunning = 0;
inline constexpr int kConversionDone = 1;
inline constexpr int kConversionNoOutput = 2;

struct ConversionJob {
  int format = kFormatMpeg4Avi;
  std::string staged;       // the copy to convert (deleted afterwards)
  std::string final_path;   // where the output goes (format 2: its extension becomes ".mpg")
  std::string working_folder;
  std::string program = "ffmpeg";
};

struct ConversionOutcome {
  int result = kConversionNoOutput;
  std::string final_path;  // the path the output went to
  std::string reason;      // why there is no output
};

// The converter's output file for the job ("_tp.avi" or "_tp.mpg" beside
// the staged copy) and its final path.
std::string ConversionOutput(const ConversionJob& job);
std::string ConversionFinalPath(const ConversionJob& job);
// The argument vector (argv[0] the program).
std::vector<std::string> ConverterArguments(const ConversionJob& job);

// Runs the conversion to its end. `running` holds the converter's process id
// while it runs.
ConversionOutcome RunConversion(const ConversionJob& job, std::atomic<pid_t>* running = nullptr);
