#include "client/shell/Edition.h"

#include "client/shell/AppValues.h"
#include "platform/IniFile.h"
#include "platform/UserFolders.h"
#include "ui/core/MessageCaption.h"

Edition EditionOf(std::string_view key) {
  if (key == "Marrowby") return Edition::Marrowby;
  if (key == "Tessan") return Edition::Tessan;
  if (key == "Ferncot") return Edition::Ferncot;
  if (key == "G-Sensor") return Edition::GSensor;
  if (key == "RudEZEzoduv") return Edition::RudEZEzoduv;
  // "OEM", the word read when the file is missing, ends here too.
  return Edition::Default;
}

Edition CurrentEdition() { return EditionOf(Shell().edition_key); }

bool HasGSensor(Edition edition) { return edition == Edition::GSensor || edition == Edition::RudEZEzoduv; }

std::string ReadEditionKey() {
  return CIniFile(plat::program_folder() + "Copyright.ini").GetString("Setting", "Copyright", "OEM");
}

std::string CaptionWithoutMainWindow(Edition edition) {
  switch (edition) {
    case Edition::Marrowby: return "Marrowby 4";
    case Edition::Tessan: return "TAL-OREN";
    default: return "";
  }
}

void UseEditionCaption() {
  SetStartCaptionRule([] { return CaptionWithoutMainWindow(CurrentEdition()); });
}
