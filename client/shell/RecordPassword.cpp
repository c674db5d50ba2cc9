/*
 * Keeps one process-wide password memory, constructed on first use.
 */
#include "client/shell/RecordPassword.h"

RecordPasswordMemory& ClientRecordPassword() {
  static RecordPasswordMemory memory;
  return memory;
}
