// A running dialog: the template, the control states, the procedure, and
// the user operations that renderers call. Controls are child windows
// whose procedure keeps their state here and answers the control messages
// of dialog.h.
#pragma once

#include <string>
#include <vector>

#include "platform/dialog_renderer.h"

namespace platform::dialogs {

class Session final : public DialogSession {
 public:
  Session(const DialogTemplate& dialog, ModuleHandle module, HWND owner, DLGPROC procedure, LPARAM param,
          DialogRenderer& renderer);
  ~Session() override;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Creates the windows and sends WM_INITDIALOG; false when the dialog
  // window cannot be made.
  bool open();
  // Runs the renderer (unless the dialog ended during initialisation) and
  // returns the result.
  intptr_t runModal();

  const DialogTemplate& dialogTemplate() const override { return template_; }
  ModuleHandle module() const override { return module_; }
  HWND window() const override { return window_; }
  HWND owner() const override { return owner_; }
  std::string caption() const override;
  const std::vector<ControlState>& controls() const override { return controls_; }
  const ControlState* control(int id) const override;
  int focusedControl() const override { return focus_; }
  bool ended() const override { return ended_; }
  intptr_t result() const override { return result_; }

  bool typeText(int id, std::string_view text) override;
  bool click(int id) override;
  bool select(int id, int index) override;
  bool doubleClick(int id, int index) override;
  bool scroll(int id, uint16_t request, int thumbPosition) override;
  bool setFocus(int id) override;
  void pressEnter() override;
  void pressEscape() override;
  void close() override;

  // For the window procedures and EndDialog.
  void end(intptr_t result);
  LRESULT dialogMessage(uint32_t message, WPARAM wParam, LPARAM lParam);
  LRESULT controlMessage(ControlState& control, uint32_t message, WPARAM wParam, LPARAM lParam);
  ControlState* controlOfWindow(HWND window);
  ControlState* mutableControl(int id);

 private:
  ControlState* usable(int id);
  void command(const ControlState& control, uint16_t notification);
  void notify(DialogChange what, int id);
  void deliverPosted();
  void checkRadio(std::size_t index);
  LRESULT listMessage(ControlState& control, uint32_t message, WPARAM wParam, LPARAM lParam);

  const DialogTemplate& template_;
  ModuleHandle module_;
  HWND owner_;
  DLGPROC procedure_;
  LPARAM param_;
  DialogRenderer& renderer_;
  HWND window_ = nullptr;
  std::vector<ControlState> controls_;
  int focus_ = 0;
  bool ended_ = false;
  intptr_t result_ = 0;
};

// The running session of a dialog window, or of a control's dialog.
Session* SessionOfWindow(HWND window);

}  // namespace platform::dialogs
