/*
 * Collects the ".avi" records of a day into one table sorted by start time. InquireDir runs
 * ScanPlace over four folders; each file that passes the type and archive checks is opened and
 * reduced to a RecordBlock, which is then unpacked into a RecordFileEntry. The block comes from
 * the file's header or, when that is not usable, from its name and file status, and both ways
 * leave it in the same layout. Records gather over successive calls until ClearRecords, and the
 * cap applies to the whole table.
 */
#include "explorer/source/InquireDirFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/LocalTime.h"

namespace {

constexpr size_t kBlockOffset = 72;
constexpr size_t kBusOffset = 24;
constexpr size_t kMaxBusText = 15;
constexpr long kExfatMagic = 0x2011BAB0;

// Each byte is widened before its shift, so the top byte cannot run into the sign bit of an int.
uint32_t GetWord(const RecordBlock& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void PutWord(RecordBlock& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The bus-number text (at most 15 characters) at offset 24, terminated.
void PutBusText(RecordBlock& b, const std::string& text) {
  // At most 15 characters and a zero fill bytes 24 to 39, which stops just short of the size word
  // at 40.
  const size_t n = std::min(text.size(), kMaxBusText);
  std::memcpy(b.data() + kBusOffset, text.data(), n);
  b[kBusOffset + n] = 0;
}

std::string BusTextOf(const RecordBlock& b) {
  const char* p = reinterpret_cast<const char*>(b.data() + kBusOffset);
  // The search for the terminator is bounded, so a text without one does not run on into the words
  // behind it.
  return std::string(p, strnlen(p, kMaxBusText + 1)).substr(0, kMaxBusText);
}

// mktime's answer for the local fields (daylight saving as the system
// decides), without mktime's look at the time zone's file at every call,
// which would cost the scan more than reading the file (LocalTime.h).
int64_t LocalTimeOf(const std::tm& fields) {
  return plat::LocalClock().seconds(
      {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec});
}

// The recorder's clock (seconds since 1970 broken down as UTC) as a local
// time_t whose local fields show the same clock.
int64_t RecorderToLocal(uint32_t word) { return plat::LocalClock().seconds(plat::utc_fields(word)); }

// The way back from RecorderToLocal: a header word that reads 12:00 as UTC became the time_t whose
// local hour is 12, so 12:00 comes out here in any time zone. A time that cannot be broken down
// gives six zeros.
std::array<int32_t, 6> LocalFields(uint32_t word) {
  const std::time_t t = static_cast<std::time_t>(word);
  std::tm f{};
  if (localtime_r(&t, &f) == nullptr) return {};
  return {f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec};
}

std::string NameOf(const std::string& path) {
  const size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? path : path.substr(at + 1);
}

struct NameFields {
  int type = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  char c1 = 0, c2 = 0;
  int d1 = 0, d2 = 0, d3 = 0, d4 = 0;
  std::string bus;
};

// "%1d_%04d%02d%02d-%02d%02d%02d_%c%01d%01d%01d%c%01d_%[^.]": the number of
// fields read.
int ParseStandardName(const std::string& name, NameFields& f) {
  char bus[260] = {0};
  const int n = std::sscanf(name.c_str(), "%1d_%4d%2d%2d-%2d%2d%2d_%c%1d%1d%1d%c%1d_%259[^.]", &f.type, &f.year,
                            &f.month, &f.day, &f.hour, &f.minute, &f.second, &f.c1, &f.d1, &f.d2, &f.d3, &f.c2,
                            &f.d4, bus);
  f.bus = bus;
  return n;
}

// Here the bus text follows the time directly: "1_2024-03-05_10-15-30_77.avi" gives "77".
int ParseTessanName(const std::string& name, NameFields& f) {
  char bus[260] = {0};
  const int n = std::sscanf(name.c_str(), "%1d_%4d-%2d-%2d_%2d-%2d-%2d_%259[^.]", &f.type, &f.year, &f.month, &f.day,
                            &f.hour, &f.minute, &f.second, bus);
  f.bus = bus;
  return n;
}

// Only the text after the last dot counts, and its case matters.
bool IsAviName(const char* name) {
  const char* dot = std::strrchr(name, '.');
  return dot != nullptr && std::strcmp(dot + 1, "avi") == 0;
}

}  // namespace

namespace {

// Whether the folder's file system keeps FAT attributes (FAT or exFAT).
bool KeepsFatAttributes(const std::string& path) {
  struct statfs fs {};
  // A failed query counts as a file system without FAT attributes, so its files pass as archived.
  if (statfs(path.c_str(), &fs) != 0) return false;
  return fs.f_type == MSDOS_SUPER_MAGIC || static_cast<long>(fs.f_type) == kExfatMagic;
}

bool FatArchiveAttribute(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A file that cannot be opened passes too; in a scan, opening it for its header then decides.
  if (fd < 0) return true;
  uint32_t attributes = 0;
  const int r = ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes);
  ::close(fd);
  if (r != 0) return true;  // a driver that does not tell the attributes
  return (attributes & ATTR_ARCH) != 0;
}

}  // namespace

bool HasArchiveAttribute(const std::string& path) { return !KeepsFatAttributes(path) || FatArchiveAttribute(path); }

void CInquireDirFile::SetRootFolder(const std::string& root) { root_ = root.substr(0, 259); }

int CInquireDirFile::GetRecordFileInfo(const std::string& path, RecordBlock& block) const {
  return InfoOfOpenFile(::open(path.c_str(), O_RDONLY | O_CLOEXEC), path, block);
}

int CInquireDirFile::InfoOfOpenFile(int fd, const std::string& path, RecordBlock& block) const {
  if (fd < 0) return -1;
  uint8_t head[512];
  ssize_t n = 0;
  do {
    // One read at offset 0 covers the block, which ends at byte 188 of the 512. An interrupted
    // read is repeated.
    n = ::pread(fd, head, sizeof head, 0);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  // An empty file ends here, without a try at its name.
  if (n <= 0) return -1;
  const size_t got = static_cast<size_t>(n);
  block.fill(0);
  // A short file fills only the front of the block: 100 bytes give 28, and the rest stay zero.
  if (got > kBlockOffset) std::memcpy(block.data(), head + kBlockOffset, std::min(got - kBlockOffset, block.size()));

  // The header is usable only when bytes 0 and 1 and the start word are all nonzero; otherwise the
  // name fallback rebuilds the block.
  if (block[0] != 0 && block[1] != 0 && GetWord(block, 8) != 0) {
    PutWord(block, 8, static_cast<uint32_t>(RecorderToLocal(GetWord(block, 8))));
    // This clears the size word at 40 as well, so a record taken from its header has size 0; the
    // name fallback is what fills it.
    std::fill(block.begin() + 28, block.begin() + 44, uint8_t{0});
    NameFields f;
    const std::string name = NameOf(path);
    if (tessan_) {
      ParseTessanName(name, f);
    } else {
      ParseStandardName(name, f);
    }
    PutBusText(block, f.bus);
    // Byte 0 is read as signed: from 2 to 127 the header's end word is used, while 1 or a negative
    // value takes the file's last-write time. That time is already a real time_t and is not
    // shifted like the recorder's clock.
    if (static_cast<int8_t>(block[0]) >= 2) {
      PutWord(block, 12, static_cast<uint32_t>(RecorderToLocal(GetWord(block, 12))));
    } else {
      struct stat st {};
      PutWord(block, 12, ::stat(path.c_str(), &st) == 0 ? static_cast<uint32_t>(st.st_mtime) : 0);
    }
    return 0;
  }
  return GetFileInfoByName(path, block);
}

int CInquireDirFile::GetFileInfoByName(const std::string& path, RecordBlock& block) const {
  NameFields f;
  ParseStandardName(NameOf(path), f);
  // A name that did not parse leaves the year at 0 and fails here. Both checks come before the
  // block is cleared, so a failure in this function does not alter it.
  if (f.year < 1970 || f.year > 2038) return -1;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return -1;
  block.fill(0);
  block[3] = static_cast<uint8_t>(f.d1);
  block[4] = static_cast<uint8_t>(f.d4);
  std::tm fields{};
  fields.tm_year = f.year - 1900;
  fields.tm_mon = f.month - 1;
  fields.tm_mday = f.day;
  fields.tm_hour = f.hour;
  fields.tm_min = f.minute;
  fields.tm_sec = f.second;
  PutWord(block, 8, static_cast<uint32_t>(LocalTimeOf(fields)));
  PutWord(block, 12, static_cast<uint32_t>(st.st_mtime));
  PutBusText(block, f.bus);
  PutWord(block, 40, static_cast<uint32_t>(st.st_size));
  return 0;
}

void CInquireDirFile::ScanPlace(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  const bool fat = KeepsFatAttributes(folder);  // one query a folder
  while (records_.size() < kMaxRecords) {
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    if (!IsAviName(entry->d_name)) continue;
    const std::string path = folder + "/" + entry->d_name;
    bool regular = entry->d_type == DT_REG;
    // Some file systems do not tell the entry's type, and a link tells only that it is one.
    // fstatat with no flags follows the link, so a link to a regular file counts as a record.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      struct stat st {};
      regular = ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
    }
    // The attribute is asked only on FAT or exFAT, which spares other file systems an extra open
    // for each file.
    if (!regular || (fat && !FatArchiveAttribute(path))) continue;
    RecordBlock block{};
    if (InfoOfOpenFile(::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_CLOEXEC), path, block) != 0) continue;
    RecordFileEntry e;
    e.path = path;
    e.start = LocalFields(GetWord(block, 8));
    e.end = LocalFields(GetWord(block, 12));
    e.size = GetWord(block, 40);
    e.flag1 = static_cast<int8_t>(block[1]);
    e.bus_number = BusTextOf(block);
    e.flag2 = block[2];
    e.flag3 = static_cast<int8_t>(block[3]);
    e.count = static_cast<int8_t>(block[4]);
    // Only the three low bits are tested: 0 and 8 become 1, while 9 stays 9.
    if ((e.count & 7) == 0) e.count = 1;
    records_.push_back(std::move(e));
  }
  ::closedir(dir);
}

int CInquireDirFile::InquireDir(const std::string& day) {
  // The arrays compare from the year down to the second, which is time order.
  const auto earlier = [](const RecordFileEntry& a, const RecordFileEntry& b) { return a.start < b.start; };
  // Kept as an index, because adding records can move the table and would invalidate an iterator.
  const size_t before = records_.size();
  ScanPlace(root_ + "/video/" + day);
  ScanPlace(root_ + "/alarm/" + day);
  ScanPlace(root_ + "/" + day);
  // The root is read whatever the day, so two calls without ClearRecords between them list its own
  // files twice.
  ScanPlace(root_);
  // A stable sort of the whole table: the records added are sorted and
  // merged after the sorted ones there (equal starts keep their order).
  const auto middle = records_.begin() + static_cast<std::ptrdiff_t>(before);
  // Records() also hands the table out for writing, so the order of the earlier part is tested
  // before the cheaper merge relies on it.
  if (std::is_sorted(records_.begin(), middle, earlier)) {
    std::stable_sort(middle, records_.end(), earlier);
    std::inplace_merge(records_.begin(), middle, records_.end(), earlier);
  } else {
    std::stable_sort(records_.begin(), records_.end(), earlier);
  }
  return static_cast<int>(records_.size());
}
