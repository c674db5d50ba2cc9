#include "explorer/backup/FormatConverter.h"

#include <filesystem>
#include <system_error>

#include "explorer/backup/BackupPlan.h"
#include "explorer/backup/ChildProgram.h"

namespace fs = std::filesystem;

std::string ConversionOutput(const ConversionJob& job) {
  return WithoutExtension(job.staged) + (job.format == kFormatMpegProgram ? "_tp.mpg" : "_tp.avi");
}

std::string ConversionFinalPath(const ConversionJob& job) {
  return job.format == kFormatMpegProgram ? WithoutExtension(job.final_path) + ".mpg" : job.final_path;
}

std::vector<std::string> ConverterArguments(const ConversionJob& job) {
  // -nostdin: the converter never waits for keys of a terminal. The same
  // quality as the source ("-sameq") is no option of today's converter;
  // the best fixed quality (-q:v 1) is the nearest.
  std::vector<std::string> argv{job.program, "-nostdin", "-i", job.staged};
  if (job.format == kFormatMpegProgram) {
    for (const char* a : {"-target", "pal-vcd", "-s", "720x576"}) argv.emplace_back(a);
  } else {
    for (const char* a : {"-q:v", "1", "-ab", "128k"}) argv.emplace_back(a);
  }
  argv.push_back(ConversionOutput(job));
  return argv;
}

ConversionOutcome RunConversion(const ConversionJob& job, std::atomic<pid_t>* running) {
  ConversionOutcome outcome;
  outcome.final_path = ConversionFinalPath(job);
  const std::string output = ConversionOutput(job);
  std::error_code ec;
  fs::remove(output, ec);
  const ProgramResult run = RunProgram(ConverterArguments(job), job.working_folder, running);
  fs::remove(job.staged, ec);
  // A converter that failed may leave a partial output: it is no result,
  // and a file of the final name (an earlier backup) stays as it was. The
  // output replaces it only once complete.
  if (run.ok() && fs::is_regular_file(output, ec)) {
    fs::rename(output, outcome.final_path, ec);
    if (!ec) {
      outcome.result = kConversionDone;
      return outcome;
    }
    outcome.reason = ec.message();
  } else {
    outcome.reason = run.Reason();
  }
  fs::remove(output, ec);
  outcome.result = kConversionNoOutput;
  return outcome;
}
