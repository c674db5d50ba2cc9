// The explorer's remembered record password: one for the whole library and
// the run of the process (the password step of playback and the backup use
// it); the client keeps its own.
#pragma once

#include "ui/widgets/PlayPasswordDlg.h"

RecordPasswordMemory& ExplorerRecordPassword();
