/*
 * Passes log entries to a replaceable writer: LogOperation adds the operator of the moment and
 * calls the installed writer, and the default one appends a record to the file.
 */
#include "client/shell/OperLog.h"

#include "client/shell/AppValues.h"

namespace {

class FileWriter final : public IOperLogWriter {
 public:
  void WriteOperLog(std::string_view operator_name, std::string_view recorder, std::string_view text,
                    int kind) override {
    AppendOperLogEntry(operator_name, recorder, text, kind);
  }
};

FileWriter g_file_writer;
IOperLogWriter* g_writer = &g_file_writer;

}  // namespace

std::string OperLogFile() { return SysConfigFile("OperLog.ini"); }

bool AppendOperLogEntry(std::string_view operator_name, std::string_view recorder, std::string_view text, int kind,
                        const std::string& time) {
  OperLogRecord r;
  r.kind = kind;
  r.computer = Shell().computer_name;
  r.operator_name = operator_name;
  r.recorder = recorder;
  r.time = time;
  r.text = text;
  return AppendOperLogRecord(OperLogFile(), r);
}

IOperLogWriter& OperLogWriter() { return *g_writer; }

// The writer is not owned: it must live as long as it is installed, and passing null before it is
// destroyed puts the file writer back, so g_writer is never null.
void SetOperLogWriter(IOperLogWriter* writer) { g_writer = writer != nullptr ? writer : &g_file_writer; }

void LogOperation(std::string_view recorder, std::string_view text) {
  OperLogWriter().WriteOperLog(Shell().operator_name, recorder, text, 0);
}
