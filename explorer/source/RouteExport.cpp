/*
 * Exports the positions of a record as a KML route. WriteRoute reads the template,
 * RouteCoordinates gathers the positions from the record's information chunks, SpliceRoute sets
 * them into the template, and the destination is written last, so an earlier failure leaves it
 * alone. ExportRoute wraps this with the choice of a destination, by dialog or by rule, and
 * ExportAllRoutes repeats the automatic form over a list. Outcomes travel as a RouteResult, and
 * the caller of ExportRoute decides whether to pass an error to ReportRouteError.
 */
#include "explorer/source/RouteExport.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <vector>

#include "explorer/core/ExplorerApp.h"
#include "explorer/source/GpsSentence.h"
#include "platform/FileIo.h"
#include "platform/IniFile.h"
#include "platform/UserFolders.h"
#include "recordtext/RecordText.h"
#include "solbrin/NetDvr.h"
#include "ui/widgets/UiText.h"

namespace {

constexpr std::string_view kCoordinatesTag = "<coordinates>";
constexpr int32_t kChunkBuffer = 2048;
constexpr size_t kChunkHeader = 8;

uint32_t GetU32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

std::string SystemText(int error, const std::string& path) {
  // With no error set, strerror would describe a success, so 0 is reported as an input/output
  // error.
  return path + ": " + std::strerror(error != 0 ? error : EIO);
}

// A message box over parent.
void RouteMessage(wxWindow* parent, const wxString& text, long icon) {
  AppMessageBox(text, wxOK | icon | wxCENTRE, parent);
}

}  // namespace

// False means only that the record could not be opened. A record without a single position gives
// true and an empty text, and so still becomes a route file. The caller's string is set only on
// success.
bool RouteCoordinates(const std::string& record_path, bool with_time, std::string* coordinates) {
  const int32_t info = NET_DVR_RecordInfoOpen(record_path.c_str());
  if (info == 0) return false;
  std::string out;
  std::vector<uint8_t> buffer(kChunkBuffer);
  for (;;) {
    // The buffer is used again for each chunk; without the clearing, a short chunk would show the
    // previous one's position.
    std::fill(buffer.begin(), buffer.end(), 0);
    const int32_t length = NET_DVR_RecordInfoTxtData(info, buffer.data(), kChunkBuffer);
    // Zero or a negative length ends the loop; chunks read before it still count.
    if (length < 1) break;
    // Bytes a short chunk does not have read as zeros.
    const uint8_t* payload = buffer.data() + kChunkHeader;
    const std::optional<GpsFix> fix =
        ReadGpsFix(reinterpret_cast<const char*>(payload), recordtext::kGpsTextSize);
    // A chunk without a position is left out and the route goes on with the next one.
    if (!fix) continue;
    char entry[160];
    if (with_time) {
      // The sample time's UTC fields (the recorder's local time).
      const std::time_t t = static_cast<std::time_t>(GetU32(payload + recordtext::kSampleTimeAt));
      std::tm fields{};
      gmtime_r(&t, &fields);
      std::snprintf(entry, sizeof entry, "%04d-%02d-%02d %02d:%02d:%02d %f,%f,0 ", fields.tm_year + 1900,
                    fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec, fix->longitude,
                    fix->latitude);
    } else {
      // KML puts longitude before latitude, the reverse of the GPS sentence. Latitude 41.9 and
      // longitude 12.5 give "12.500000,41.900000,0 ", and the blank at the end parts it from the
      // next entry.
      std::snprintf(entry, sizeof entry, "%f,%f,0 ", fix->longitude, fix->latitude);
    }
    out += entry;
  }
  NET_DVR_RecordInfoClose(info);
  *coordinates = std::move(out);
  return true;
}

bool SpliceRoute(const std::string& kml_template, const std::string& coordinates, std::string* out) {
  // Only the first tag is used. The positions go right behind it, before whatever the template
  // already holds there: "<coordinates></coordinates>" with "1,2,0 " becomes "<coordinates>1,2,0
  // </coordinates>".
  const size_t tag = kml_template.find(kCoordinatesTag);
  if (tag == std::string::npos) return false;
  const size_t head = tag + kCoordinatesTag.size();
  *out = kml_template.substr(0, head) + coordinates + kml_template.substr(head);
  return true;
}

std::string RouteName(const std::string& record_path) {
  // A local path or a recorder's share path (\\host\share\...).
  const size_t slash = record_path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? record_path : record_path.substr(slash + 1);
  // The folders are gone by now, so a dot in one of them does no harm. Only the last extension is
  // dropped: "a.b.avi" gives "a.b".
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.resize(dot);
  return name;
}

std::string RouteFolder() {
  // An unset or empty backup path falls back to the user's documents folder.
  std::string backup = CIniFile(Explorer().settings_file).GetString("Setting", "BackupPath", "");
  if (backup.empty()) backup = plat::documents_folder();
  while (backup.size() > 1 && backup.back() == '/') backup.pop_back();
  const std::string folder = backup + "/SDFile/Route";
  plat::make_folders(folder);
  return folder;
}

std::string RouteTemplatePath() {
  std::string folder = Explorer().host_folder;
  if (folder.empty()) folder = plat::program_folder();
  // An empty folder gets no '/', which would turn the relative "Route.KML" into a file in the root
  // folder.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "Route.KML";
}

RouteResult WriteRoute(const std::string& record_path, const std::string& destination,
                       const std::string& template_path, bool with_time) {
  RouteResult result;
  result.path = destination;
  std::ifstream in(template_path, std::ios::binary);
  if (!in) {
    result.status = RouteResult::kFileError;
    result.message = SystemText(errno, template_path);
    return result;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // An empty template gives an empty text, which fails below for want of the tag.
  const std::string kml_template = text.str();
  std::string coordinates;
  if (!RouteCoordinates(record_path, with_time, &coordinates)) {
    // This outcome carries no message, and ReportRouteError stays silent about it.
    result.status = RouteResult::kNoRecord;
    return result;
  }
  std::string out;
  if (!SpliceRoute(kml_template, coordinates, &out)) {
    result.status = RouteResult::kFileError;
    result.message = template_path + ": no <coordinates>";
    return result;
  }
  // Cleared so that a failure which sets no error of its own is not reported with an older one.
  errno = 0;
  if (!plat::replace_file_contents(destination, out, 0644)) {
    result.status = RouteResult::kFileError;
    result.message = SystemText(errno, destination);
    return result;
  }
  return result;
}

RouteResult ExportRoute(wxWindow* parent, const std::string& record_path, bool automatic) {
  const std::string initial = RouteFolder() + "/" + RouteName(record_path);
  std::string destination = initial + ".kml";
  // Without the automatic flag the same folder and name are only the dialog's suggestion.
  if (!automatic) {
    wxFileDialog dialog(parent, FileDialogTitle(wxFD_SAVE), wxString::FromUTF8(RouteFolder()),
                        wxString::FromUTF8(RouteName(record_path) + ".kml"),
                        "KML Files (*.kml)|*.kml|All Files(*.*)|*.*", wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) {
      RouteResult cancelled;
      cancelled.status = RouteResult::kCancelled;
      return cancelled;
    }
    destination = dialog.GetPath().utf8_string();
    // The dialog's default extension for a name typed without one.
    const size_t slash = destination.find_last_of('/');
    // The dot is looked for behind the last '/', so "/a.b/trip" still becomes "/a.b/trip.KML",
    // while "/a.b/trip.txt" keeps its extension.
    if (destination.find('.', slash == std::string::npos ? 0 : slash + 1) == std::string::npos) destination += ".KML";
  }
  const RouteResult result =
      WriteRoute(record_path, destination, RouteTemplatePath(), Explorer().edition().gps_time_in_route);
  // The operator who chose the file is told where the route went.
  if (!automatic && result.status == RouteResult::kWritten) {
    RouteMessage(parent, LangUi("IDS_RouteSaved") + " " + wxString::FromUTF8(result.path), wxICON_INFORMATION);
  }
  return result;
}

void ReportRouteError(wxWindow* parent, const RouteResult& result) {
  // Cancelled, written and unopened records pass without a message.
  if (result.status != RouteResult::kFileError) return;
  RouteMessage(parent, wxString::FromUTF8(result.message), wxICON_ERROR);
}

int ExportAllRoutes(wxWindow* parent, const std::vector<std::string>& record_paths) {
  int written = 0;
  for (const std::string& path : record_paths) {
    const RouteResult result = ExportRoute(parent, path, true);
    // A file error ends the run, as the next record needs the same template and folder. A record
    // that cannot be opened is passed over and not counted.
    if (result.status == RouteResult::kFileError) {
      ReportRouteError(parent, result);
      break;
    }
    if (result.status == RouteResult::kWritten) ++written;
  }
  return written;
}
