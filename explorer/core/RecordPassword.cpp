/*
 * Holds the one process-wide password memory, built on first use.
 */
#include "explorer/core/RecordPassword.h"

RecordPasswordMemory& ExplorerRecordPassword() {
  static RecordPasswordMemory memory;
  return memory;
}
