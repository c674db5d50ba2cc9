// NetDvrList.ini, the list of recorders that the client hands the
// recording explorer: the client writes it from its recorder nodes just
// before it shows the explorer, and the explorer reads it each time it is
// shown. One section "DVR%02d" per recorder (position from 1) with
// DVRBUSNAME, DVRNAME, DVRIPORDOMAIN, DVRID, DVRPORT, DVRISLOGIN and
// DVRLOGINHANDLE, then [NUMBER] sum. Sections of an earlier, longer list
// stay; readers go by sum.
//
// A recorder travels as a plain record of fixed-width 8-bit texts (code
// page 936, NUL-terminated, cut on a character boundary) and numbers, the
// fields the explorer keeps of a recorder.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct NetDvrRecord {
  char dvrId[18];      // DVRID: the recorder's key
  char busName[16];    // DVRBUSNAME: its display (vehicle) name
  char dvrName[34];    // DVRNAME: its name in the client's tree
  uint32_t ipAddress;  // DVRIPORDOMAIN: IPv4, network byte order
  uint16_t port;       // DVRPORT
  int32_t loginHandle; // DVRLOGINHANDLE: the client's login, valid in the explorer too; 0 when not logged in
  uint8_t loggedIn;    // DVRISLOGIN
};

// Copies the text into the field, cut to its width less one byte on a
// character boundary and NUL-terminated.
void SetRecordText(char* field, size_t width, std::string_view text);
template <size_t N>
void SetRecordText(char (&field)[N], std::string_view text) {
  SetRecordText(field, N, text);
}

// Writes the records in order; false when a write failed.
bool SaveNetDvrList(const std::string& path, const std::vector<NetDvrRecord>& records);

// Reads the records of the sections 1 to sum (a missing file, section or
// sum gives none; a missing key its empty text or 0; an address that is not
// dotted reads as 255.255.255.255). Texts longer than their fields are cut.
std::vector<NetDvrRecord> ReadNetDvrList(const std::string& path);
