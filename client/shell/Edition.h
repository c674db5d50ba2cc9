// The edition key: the client is built once for several editions, and the
// value of [Setting] Copyright in Copyright.ini beside the program picks one.
#pragma once

#include <string>
#include <string_view>

// GSensor: the key "G-Sensor".
enum class Edition { Default, Marrowby, Tessan, Ferncot, GSensor, RudEZEzoduv };

// The edition of a key; the words are compared exactly (case-sensitive).
Edition EditionOf(std::string_view key);
// The edition of the process-wide edition key.
Edition CurrentEdition();
// The editions whose recorders carry an acceleration sensor (the remote
// configuration shows its thresholds and readings, and a sixth alarm row).
bool HasGSensor(Edition edition);

// [Setting] Copyright of Copyright.ini in the program folder, "OEM" when the
// file or key is missing.
std::string ReadEditionKey();

// The caption of message boxes shown while no main window exists.
std::string CaptionWithoutMainWindow(Edition edition);
// Makes it the rule of the application's message boxes (MessageCaption.h),
// by the edition of the process-wide key at each message.
void UseEditionCaption();
