/*
 * Keeps a plain, non-owning pointer to the process-wide link, with a static empty link as
 * fallback.
 */
#include "client/unreached/LegacyLink.h"

namespace {

ILegacyLink* g_link = nullptr;

}  // namespace

ILegacyLink& LegacyLinkNow() {
  static EmptyLegacyLink empty;
  return g_link != nullptr ? *g_link : empty;
}

void SetLegacyLink(ILegacyLink* link) { g_link = link; }
