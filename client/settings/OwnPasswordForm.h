// OwnPasswordForm: the form in which an operator changes his own password
// (login name, old, new and confirmation, Save), in a box of its own. The
// user page shows it to every operator who is not an administrator, and
// the password dialog is the same form in a window of its own; each gives
// its own language keys. The Save button changes the password
// (ChangeOwnPassword, UserAccounts.h) and says how it went: the edit at
// fault takes the focus (a text too long is "IDS_User_TextTooLong"), a
// change clears the three password edits. User-interface thread only.
#pragma once

class wxStaticBoxSizer;
class wxTextCtrl;
class wxWindow;

class OwnPasswordForm {
 public:
  enum ControlId {
    kIdLoginName = 1217,
    kIdNew = 1218,
    kIdConfirm = 1221,
    kIdSave = 1222,
    kIdUserBox = 1227,
    kIdLoginNameLabel = 1228,
    kIdNewLabel = 1229,
    kIdConfirmLabel = 1230,
    kIdOldLabel = 1576,
    kIdOld = 1577,
  };
  // The language keys of the box's captions and of the messages.
  struct Keys {
    const char* box;
    const char* login_name;
    const char* old_password;
    const char* new_password;
    const char* confirm;
    const char* save;
    const char* name_empty;
    const char* old_wrong;
    const char* mismatch;
    const char* not_stored;
    const char* changed;
  };

  // Makes the box and its controls in the window; the owner places Sizer().
  OwnPasswordForm(wxWindow* parent, const Keys& keys);
  OwnPasswordForm(const OwnPasswordForm&) = delete;
  OwnPasswordForm& operator=(const OwnPasswordForm&) = delete;

  wxStaticBoxSizer* Sizer() const { return sizer_; }
  wxWindow* Box() const;

  // The captions from the language keys (after the owner's own translation,
  // which would set them otherwise).
  void ShowCaptions();
  // The login name of the operator logged in now; the password edits
  // emptied.
  void ShowOperator();
  void Save();

 private:
  Keys keys_;
  wxStaticBoxSizer* sizer_ = nullptr;
  wxTextCtrl* login_name_ = nullptr;
  wxTextCtrl* old_ = nullptr;
  wxTextCtrl* new_ = nullptr;
  wxTextCtrl* confirm_ = nullptr;
};
