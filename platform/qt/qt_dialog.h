// The Qt dialog renderer: one QDialog per running dialog session, with a
// widget per template control placed from dialog units. What the user does
// goes to the session; what the program changes comes back through
// changed().
#pragma once

#include <map>

#include "platform/dialog_renderer.h"

class QWidget;

namespace platform::qt {

class DialogView;

class QtDialogRenderer final : public DialogRenderer {
 public:
  void run(DialogSession& session) override;
  void changed(DialogSession& session, DialogChange what, int controlId) override;

 private:
  std::map<const DialogSession*, DialogView*> views_;
};

// The widget of a running dialog's window (null when none).
QWidget* RunningDialogWidget(HWND dialog);

}  // namespace platform::qt
