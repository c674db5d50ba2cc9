// The kinds of handle the device library gives out, one registry each
// (platform/HandleRegistry.h); the kind sits in bits 26-30 of every handle,
// so a handle of one kind is refused by the registry of another.
#pragma once

namespace sol {

enum HandleKind : unsigned {
  kLoginHandleKind = 1,  // DvrRecord: recorders, peers and record folders
};

}  // namespace sol
