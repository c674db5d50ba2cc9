/*
 * Works out snapshot names, copies and log texts without touching a window. CopySnapshot picks its
 * source by the chosen name's extension alone, and both log functions pick a language key by mode,
 * where any nonzero mode counts as live.
 */
#include "client/shell/Snapshot.h"

#include <ctime>
#include <filesystem>
#include <system_error>

#include "client/shell/AppValues.h"
#include "ui/core/FileCopy.h"
#include "ui/core/Language.h"

std::string SnapshotDefaultName(int64_t time, std::string_view recorder) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  // tm counts years from 1900 and months from 0: 30 May 2024, 08:00:00 gives "20240530080000_".
  std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d_", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return stamp + std::string(recorder);
}

bool CopySnapshot(const std::string& chosen, const std::string& jpeg_file, const std::string& bmp_file, bool* failed) {
  if (failed != nullptr) *failed = false;
  // extension() keeps the dot and case matters: "a.JPG" or a bare "a" copies nothing and leaves
  // `failed` false.
  const std::string extension = std::filesystem::path(chosen).extension().string();
  const std::string* source = extension == ".jpg" ? &jpeg_file : extension == ".bmp" ? &bmp_file : nullptr;
  if (source == nullptr) return false;
  if (CopyFileThroughLayer(*source, chosen)) return true;
  if (failed != nullptr) *failed = true;
  return false;
}

std::string SnapshotSaveLogText(int mode, const std::string& source_caption, const std::string& save_path) {
  return FormatLangGbk(mode == 0 ? "IDS_SnapSave" : "IDS_SnapRealSave", {source_caption, save_path});
}

std::string SnapshotPrintLogText(int mode, const std::string& save_path) {
  return FormatLangGbk(mode == 0 ? "IDS_SnapPrint" : "IDS_SnapRealPrint", {save_path});
}
