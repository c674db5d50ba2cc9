/*
 * Works out folder paths from the environment first and from system files or calls second, and
 * creates folders on demand. documents_folder builds on config_folder and home_folder, and
 * config_folder falls back on home_folder, so a changed HOME moves all three unless a more
 * specific setting overrides it. No result is cached: a call reads the environment afresh.
 */
#include "platform/UserFolders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/FileIo.h"

namespace plat {

namespace {

// An empty string becomes "/", the root folder.
std::string with_slash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

// The value of XDG_DOCUMENTS_DIR in a user-dirs.dirs file: a double-quoted
// "$HOME/..." or absolute path, with backslash escapes.
std::string documents_from_user_dirs(const std::string& file, const std::string& home) {
  std::string text;
  if (read_whole_file(file, text) != ReadResult::Read) return {};  // regular files only
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    std::string_view l = rest.substr(0, nl);
    rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
    while (!l.empty() && (l.front() == ' ' || l.front() == '\t')) l.remove_prefix(1);
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    // A line commented out with '#' fails this test too, as the key must come first after the
    // blanks.
    if (l.substr(0, kKey.size()) != kKey) continue;
    l.remove_prefix(kKey.size());
    if (l.size() < 2 || l.front() != '"') continue;
    l.remove_prefix(1);
    std::string value;
    // Ends at the first unescaped quote or at the end of the line; a backslash makes the next
    // character literal, so a\"b yields a"b.
    for (size_t i = 0; i < l.size() && l[i] != '"'; ++i) {
      if (l[i] == '\\' && i + 1 < l.size()) ++i;
      value += l[i];
    }
    // home comes without its trailing '/', so "$HOME/Docs" with "/home/u" gives "/home/u/Docs". A
    // value that is still not absolute is skipped, and the first usable line wins.
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    if (value.empty() || value.front() != '/') continue;
    return value;
  }
  return {};
}

}  // namespace

std::string home_folder() {
  if (const char* h = std::getenv("HOME"); h != nullptr && h[0] == '/') return with_slash(h);
  if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) return with_slash(pw->pw_dir);
  return "/";
}

std::string config_folder() {
  if (const char* c = std::getenv("XDG_CONFIG_HOME"); c != nullptr && c[0] == '/') return with_slash(c);
  return home_folder() + ".config/";
}

std::string documents_folder() {
  std::string home = home_folder();
  // The root folder "/" becomes empty here, so that "$HOME/Docs" turns into "/Docs" and not
  // "//Docs".
  home.pop_back();
  const std::string docs = documents_from_user_dirs(config_folder() + "user-dirs.dirs", home);
  return docs.empty() ? home_folder() : with_slash(docs);
}

std::string program_folder() {
  if (const char* p = std::getenv("PELMORA_PROGRAM_DIR"); p != nullptr && p[0] != '\0') return with_slash(p);
  char exe[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "./";
  std::string path(exe, static_cast<size_t>(n));
  // For example "/opt/x/bin/pelmora" becomes "/opt/x/bin/", then "/opt/x/bin", then "/opt/x/".
  path.erase(path.find_last_of('/') + 1);  // the program's folder
  path.pop_back();
  path.erase(path.find_last_of('/') + 1);  // its parent
  return path + "share/pelmora/";
}

std::string computer_name() {
  // The last byte is kept out of gethostname's reach and stays zero, so a cut name is still
  // terminated.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

bool make_folders(const std::string& folder, unsigned mode) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  if (f.empty()) return false;
  struct stat st {};
  if (::stat(f.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = f.find_last_of('/');
  // Parents come first: for "/a/b/c" the recursion goes up until it meets an existing folder, then
  // creates downwards.
  if (slash != std::string::npos && slash > 0 && !make_folders(f.substr(0, slash), mode)) return false;
  // EEXIST covers another process creating the folder between the stat and the mkdir.
  return ::mkdir(f.c_str(), static_cast<mode_t>(mode)) == 0 || errno == EEXIST;
}

}  // namespace plat
