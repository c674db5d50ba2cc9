/*
 * Holds one process-wide registry, constructed on the first Panes() call.
 */
#include "client/shell/PaneRegistry.h"

PaneRegistry& Panes() {
  static PaneRegistry registry;
  return registry;
}
