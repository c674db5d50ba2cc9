// The snapshot viewer's rules without windows (CJPGShowDlg, JPGShowDlg.h):
// the proposed file name, the Image folder under the backup root, the copy
// that a Save as makes and the operation-log texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// "%04d%02d%02d%02d%02d%02d_%s": the snapshot's local time and the
// recorder's name.
std::string SnapshotDefaultName(int64_t time, std::string_view recorder);

// The copy of a Save as: the JPEG file when the chosen name's extension is
// exactly "jpg", the BMP file when it is exactly "bmp" (an existing file is
// replaced, once the whole copy is there under a temporary name), nothing
// for any other extension. Whether a file was copied; `failed` tells a copy
// that was due and could not be made (nothing is left at the chosen name
// then but a file that was there before).
bool CopySnapshot(const std::string& chosen, const std::string& jpeg_file, const std::string& bmp_file,
                  bool* failed = nullptr);

// Mode 0: a snapshot of a played recording; 1: of a live pane.
// The log text of a save: IDS_SnapSave / IDS_SnapRealSave with the source
// caption and the save path; of a print: IDS_SnapPrint / IDS_SnapRealPrint
// with the save path (8-bit texts).
std::string SnapshotSaveLogText(int mode, const std::string& source_caption, const std::string& save_path);
std::string SnapshotPrintLogText(int mode, const std::string& save_path);

