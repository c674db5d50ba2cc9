// Kinds of the handles that the device library gives out, one registry
// (platform/HandleRegistry.h) per kind, so that a handle of one kind is never
// taken for another.
#pragma once

namespace sol {

enum HandleKind : unsigned {
  kHandleLogin = 1,  // DvrRecord: recorders, peers and record folders
  kHandleLiveView = 2,
  kHandlePlayback = 3,
  kHandleSearch = 4,
  kHandleDateSearch = 5,
  kHandleFetch = 6,
  kHandleFolderCopy = 7,
  kHandleRecordInfo = 8,
  kHandleCheck = 9,
  kHandleFileCopy = 10,
  kHandleLog = 11,
  kHandleFormat = 12,
  kHandleUpgrade = 13,
};

}  // namespace sol
