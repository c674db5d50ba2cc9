// CDvrModify: the recorder editor of the recorder list page (template 180),
// run modally by the page. A recorder is reached by device id (six boxes of
// two hexadecimal digits, checked on OK, and not one another row has) or,
// with the mode box set, by address or domain (not checked). Its port is
// the client's own port setting ([CommPort] of OtherSet.ini) and cannot be
// typed. In change mode it starts empty like in add mode. Its hidden edit
// (1288) takes no focus here (the toolkit focuses no hidden window): the
// dialog opens with the name field focused.
#pragma once

#include <wx/dialog.h>

#include <array>
#include <functional>
#include <string>

class wxCheckBox;
class wxTextCtrl;

class CDvrModify : public wxDialog {
 public:
  static constexpr int kTemplate = 180;
  enum ControlId {
    kIdNameLabel = 1017,
    kIdMode = 1113,
    kIdFirstIdBox = 1223,  // to 1228
    kIdPort = 1287,
    kIdHidden = 1288,
    kIdName = 1291,
    kIdDescription = 1292,
    kIdAddress = 1293,
  };

  // The duplicate test the opener answers: another recorder has this
  // device id.
  using EntryExists = std::function<bool(const std::string& device_id)>;

  // adding: 1 a new recorder, 0 a change; without `exists` no device id is
  // a duplicate.
  CDvrModify(wxWindow* parent, EntryExists exists, int adding);

  // The fields, once the dialog ended with OK (8-bit texts).
  const std::string& Name() const { return name_; }
  const std::string& Description() const { return description_; }
  std::string DeviceId() const;
  const std::string& Address() const { return address_; }
  const std::string& Port() const { return port_; }
  // 1 reached by device id, 0 by address.
  int DeviceIdMode() const { return device_id_mode_; }

 private:
  void ReadControls();
  void ShowFields();
  void OnMode();
  void OnOk();
  wxTextCtrl* Edit(int id) const;

  EntryExists exists_;
  int adding_;
  std::string port_ = "9999";
  std::string hidden_;
  int mode_box_ = 0;
  std::string name_;
  std::string address_;
  int device_id_mode_ = 1;
  std::array<std::string, 6> id_boxes_;
  std::string description_;
};
