// The legacy command link: what the pages of the legacy remote settings
// window (NetRemoteCtrlDlg.h) talk to the recorder through, one get and one
// set of a record by its legacy command word (LegacyRecords.h). The pages
// never look at what the link does.
//
// This program has no transport for these words: the process-wide link
// (LegacyLinkNow) is the empty link, whose get sends nothing and leaves the
// answer buffer as it was and whose set sends nothing, so the window is
// inert. Tests install a link of their own (SetLegacyLink).
#pragma once

#include <cstddef>
#include <cstdint>

class ILegacyLink {
 public:
  virtual ~ILegacyLink() = default;
  // Asks for the record of the word; fills at most `answer_length` bytes of
  // the answer buffer. The slot (0 to 14) is the word's answer slot.
  virtual void LegacyGet(const uint8_t* request, size_t request_length, uint16_t word, int slot, uint8_t* answer,
                         size_t answer_length) = 0;
  virtual void LegacySet(const uint8_t* record, size_t record_length, uint16_t word) = 0;
};

// The empty link.
class EmptyLegacyLink : public ILegacyLink {
 public:
  void LegacyGet(const uint8_t*, size_t, uint16_t, int, uint8_t*, size_t) override {}
  void LegacySet(const uint8_t*, size_t, uint16_t) override {}
};

// The link the pages use: the installed one, else the empty link.
ILegacyLink& LegacyLinkNow();
// Installs a link (null: the empty link again). User-interface thread only.
void SetLegacyLink(ILegacyLink* link);
