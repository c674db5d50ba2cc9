/*
 * Keeps one record password memory, built on the first call.
 */
#include "client/unreached/RecordPassword.h"

RecordPasswordMemory& ClientRecordPassword() {
  static RecordPasswordMemory memory;
  return memory;
}
