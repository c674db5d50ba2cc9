// The user's and the program's folders, and the computer's name.
// Every folder is returned with a trailing '/'.
#pragma once

#include <string>

namespace plat {

// $HOME, else the password database's home of the user.
std::string home_folder();

// $XDG_CONFIG_HOME when it is an absolute path, else ~/.config.
std::string config_folder();

// The user's documents folder: XDG_DOCUMENTS_DIR of user-dirs.dirs in the
// configuration folder, else the home folder.
std::string documents_folder();

// The folder of the program's data files: $PELMORA_PROGRAM_DIR when set,
// else share/pelmora beside the folder of the running program
// (<prefix>/bin/pelmora -> <prefix>/share/pelmora/).
std::string program_folder();

// The computer's host name (at most 255 bytes).
std::string computer_name();

// Creates a folder and its missing parents; true when it exists afterwards.
bool make_folders(const std::string& folder, unsigned mode = 0755);

}  // namespace plat
