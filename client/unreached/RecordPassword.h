// The client's remembered record password: one for the whole program and
// its run (the remote playback's password prompt uses it); the explorer
// keeps its own.
#pragma once

#include "ui/widgets/PlayPasswordDlg.h"

RecordPasswordMemory& ClientRecordPassword();
