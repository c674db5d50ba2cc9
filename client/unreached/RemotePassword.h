// The password step of a protected record before the remote playback plays
// it, with the client's remembered record password (ClientRecordPassword,
// client/unreached/RecordPassword.h) and the prompt CPlayPasswordDlg
// (ui/widgets/PlayPasswordDlg.h, template 175). User-interface thread.
#pragma once

#include <optional>
#include <string>

class wxWindow;

// The password that opens the protected record: with the remember flag
// set, the remembered password when it fits the record; else (or when it
// does not fit) the prompt's, which then becomes the remembered password
// with the prompt's remember flag. nullopt when the prompt is cancelled,
// or after the message "IDS_Play_Password_Error" for a password that does
// not fit (one longer than the record's 8 bytes never does). The prompt and
// the message have the parent as theirs.
std::optional<std::string> RecordPasswordFor(wxWindow* parent, const std::string& path);
