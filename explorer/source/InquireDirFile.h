// CInquireDirFile: the record folder scanner. It lists the record files of
// one day folder of a local record folder without the device library's
// search: it walks the places where a recorder keeps its files, reads each
// file's record header block and falls back to the file's name and
// last-write time when the header is not usable; the table it returns is
// sorted by start time.
//
// The main dialog owns one scanner and gives it its root folder (the
// recorder-card drive, or SDFile/Record under the backup root in the
// Marrowby edition). Nothing in the explorer starts a scan yet: it is
// reached only from tests and the benchmark.
//
// Times: a header's words are the recorder's clock in seconds since 1970
// broken down as UTC; the scanner turns them into local time_t values whose
// local fields show that clock unchanged. Window-free; one thread at a time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The 116 bytes at file offset 72 of a record file, as the scanner uses
// them (byte 0 end-time flag, 1 to 3 flag bytes, 4 count byte, 8 start
// word, 12 end word, 24 bus-number text of up to 15 characters, 40 size
// word; words little-endian).
inline constexpr size_t kRecordBlockSize = 116;
using RecordBlock = std::array<uint8_t, kRecordBlockSize>;

struct RecordFileEntry {
  std::string path;                 // full path (8-bit, as the folder lists it)
  std::array<int32_t, 6> start{};   // year, month, day, hour, minute, second (local)
  std::array<int32_t, 6> end{};
  uint32_t size = 0;                // the block's size word
  int32_t flag1 = 0;                // block byte 1, sign-extended
  std::string bus_number;           // at most 15 characters
  uint8_t flag2 = 0;                // block byte 2
  int32_t flag3 = 0;                // block byte 3, sign-extended
  int32_t count = 0;                // block byte 4, sign-extended; 1 when its three low bits are 0
};

// A day folder the day scan may read: its name and date.
struct DayFolderEntry {
  std::string name;
  int32_t year = 0, month = 0, day = 0;
};

class CInquireDirFile {
 public:
  static constexpr size_t kMaxRecords = 1024;
  static constexpr size_t kMaxDayFolders = 1024;

  // tessan: the Tessan edition's record names ("%1d_%04d-%02d-%02d_...")
  // give the bus number in the header branch.
  explicit CInquireDirFile(bool tessan = false) : tessan_(tessan) {}
  virtual ~CInquireDirFile() = default;

  void SetRootFolder(const std::string& root);
  const std::string& RootFolder() const { return root_; }

  // Adds the record files of day folder `day` after the records already in
  // the table (at most kMaxRecords in all), from R/video/D, R/alarm/D, R/D
  // and R itself in that order, then sorts the table by start (stable).
  // The number of records in the table.
  int InquireDir(const std::string& day);

  // Fills the block for the file: from its header when that holds a start
  // time, else from its name (GetFileInfoByName). 0, or -1 when the file
  // cannot be read or its name does not fit.
  int GetRecordFileInfo(const std::string& path, RecordBlock& block) const;
  // The fallback: the block from the file's name, last-write time and size.
  int GetFileInfoByName(const std::string& path, RecordBlock& block) const;

  std::vector<RecordFileEntry>& Records() { return records_; }
  const std::vector<RecordFileEntry>& Records() const { return records_; }
  void ClearRecords() { records_.clear(); }
  // Read by the day scan; nothing fills it.
  const std::vector<DayFolderEntry>& DayFolders() const { return day_folders_; }

 private:
  void ScanPlace(const std::string& folder);
  // GetRecordFileInfo of a file opened for reading (fd -1: not opened);
  // closes it.
  int InfoOfOpenFile(int fd, const std::string& path, RecordBlock& block) const;

  bool tessan_;
  std::string root_;
  std::vector<RecordFileEntry> records_;
  std::vector<DayFolderEntry> day_folders_;
};

// Whether a directory entry counts as archived: the FAT attribute on a FAT
// or exFAT file system that tells it; every regular file elsewhere.
bool HasArchiveAttribute(const std::string& path);
