// WebShell: the Shell port as the web module builds it, with what the
// desktop backend hands it besides the port, and the module's one entry
// point. No GTK or WebKit type crosses this header, so the program calls
// the module through virtual functions only and links none of it.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/media_scheme.h"
#include "platform/shell.h"

namespace pelta::platform::gtk {

class UiThread;

class WebShell : public Shell {
 public:
  // Makes the popup (and the web context) if not yet made and starts
  // loading its page. UI thread.
  virtual void load_popup_page() = 0;
  // Where the media scheme queues its requests (set once the database is
  // open); until then every media request answers 503. Any thread.
  virtual void set_media_submit(MediaSubmit submit) = 0;
  // Where the popup's focus loss waits before it is reported: `gate` runs
  // its argument (on the UI thread) once every hotkey press that came
  // before the loss has been handed on, since the hotkey's own key grab
  // takes the focus away at the press. UI thread; null to stop.
  using FocusLossGate = std::function<void(std::function<void()> report)>;
  virtual void set_focus_loss_gate(FocusLossGate gate) = 0;
  // Where a popup show without an activation token asks for one: the
  // token of the hotkey press being handled (the desktop portal's
  // shortcuts), each used once. UI thread; null to stop.
  using ActivationTokenSource = std::function<std::string()>;
  virtual void set_popup_activation_source(ActivationTokenSource source) = 0;
  // The next showing of the popup presents it with `token` (the desktop's
  // activation token of the hotkey press that asked for it). Any thread;
  // call before the show it belongs to.
  virtual void set_popup_activation_token(std::string token) = 0;
  // True iff one of the program's windows has the keyboard. Any thread.
  virtual bool own_window_focused() const = 0;
};

// The web module's entry point (an extern "C" function of this name and
// type): builds the shell on the UI thread `ui`, which outlives it; `quit`
// ends the main loop.
inline constexpr const char* kWebShellEntryPoint = "pelta_create_web_shell";
using WebShellEntryPoint = WebShell* (*)(UiThread* ui, std::function<void()>* quit);

}  // namespace pelta::platform::gtk
