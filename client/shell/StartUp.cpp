/*
 * Fills the process-wide shell values, then runs the operator's login, whose result decides
 * whether the program goes on. The language is chosen before the start entry's text is loaded.
 */
#include "client/shell/StartUp.h"

#include <cstdlib>

#include "client/shell/AppValues.h"
#include "client/shell/ClientSettings.h"
#include "client/shell/Edition.h"
#include "client/shell/LanguageChoice.h"
#include "client/shell/LocalLogin.h"
#include "client/shell/OperLog.h"
#include "platform/UserFolders.h"
#include "solbrin/NetDvr.h"

bool StartUpBeforeWindows(LoginUi& ui, const std::string& legacy_file) {
  ShellValues& shell = Shell();
  shell.edition_key = ReadEditionKey();
  UseEditionCaption();
  shell.program_folder = plat::program_folder();
  shell.documents_folder = plat::documents_folder();
  plat::make_folders(SysConfigFolder());  // failures show later as failed writes
  shell.net_display_path = SysConfigFile("Net_Display.ini");
  SelectClientLanguage("");
  shell.computer_name = plat::computer_name();
  // An unset or empty variable leaves the default address as it was.
  if (const char* server = std::getenv("PELMORA_STATUS_SERVER"); server != nullptr && server[0] != '\0') {
    shell.default_server_address = server;
  }
  // Runs before the login, so the entry carries whatever operator name the shell values hold by
  // then.
  AppendOperLogEntry(shell.operator_name, "", LoadLangString("IDS_System_StartOK").Gbk(), 0);
  // Keeps the low 16 bits, the range of a port number.
  NET_DVR_SetPortNumber(ReadCommPort() & 0xFFFF);
  return LocalUserLogin(1, ui, legacy_file) != 0;
}
