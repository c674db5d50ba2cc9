// The route export: the vehicle's track kept in a record file's text
// chunks written as KML. The document around the positions is the template
// Route.KML of the host folder; the positions ("longitude,latitude,0 ",
// decimal degrees with six decimals, preceded by the sample's date and time
// in the SaveGpsTime edition) are put behind its first "<coordinates>". The
// template need not be XML and nothing else of it is changed.
//
// The route goes to SDFile/Route under the backup folder ([Setting]
// BackupPath of Display.ini, read at each export; the documents folder when
// empty), named after the record file with ".kml", or where the operator
// chooses. It is written to a new file that then replaces the destination,
// so a reader never sees half a route.
#pragma once

#include <string>
#include <vector>

class wxWindow;

// The coordinates text of a record file's GPS sentences, in file order;
// chunks whose sentence is refused add nothing. False when the record's
// text cannot be opened.
bool RouteCoordinates(const std::string& record_path, bool with_time, std::string* coordinates);

// The template with the coordinates put behind its first "<coordinates>".
// False when it has none.
bool SpliceRoute(const std::string& kml_template, const std::string& coordinates, std::string* out);

// The name of a record's route: its file name without folder (cut at the
// last '/' or backslash) and extension.
std::string RouteName(const std::string& record_path);
// SDFile/Route under the backup folder, made when missing; no trailing '/'.
std::string RouteFolder();
// Route.KML of the host folder.
std::string RouteTemplatePath();

struct RouteResult {
  enum Status {
    kWritten,    // the route file was written
    kCancelled,  // the operator cancelled the Save dialog
    kNoRecord,   // the record's text could not be opened: no file
    kFileError,  // the template or the destination failed: message holds the system's text
  };
  Status status = kWritten;
  std::string path;     // the route file written (or that failed)
  std::string message;  // for kFileError, UTF-8
};

// Writes the route of one record file to the destination, from the
// template at template_path. Window-free.
RouteResult WriteRoute(const std::string& record_path, const std::string& destination,
                       const std::string& template_path, bool with_time);

// The route export of the explorer: automatic writes to the route folder
// without asking; otherwise a Save dialog (over parent) chooses the file,
// and a message tells where the route was written ("IDS_RouteSaved" and
// the path). A file error is returned, not shown: the caller reports it
// and stops.
RouteResult ExportRoute(wxWindow* parent, const std::string& record_path, bool automatic);

// Reports a route export's file error to the operator (a message box over
// parent with the main window's title); nothing for the other results.
void ReportRouteError(wxWindow* parent, const RouteResult& result);

// The routes of the records, automatic, one after another; the first file
// error is reported and ends the export (the rest are not exported). The
// count of routes written.
int ExportAllRoutes(wxWindow* parent, const std::vector<std::string>& record_paths);
