/*
 * Holds one record password memory, made on first use and shared by reference.
 */
#include "explorer/app/RecordPassword.h"

RecordPasswordMemory& ExplorerRecordPassword() {
  static RecordPasswordMemory memory;
  return memory;
}
