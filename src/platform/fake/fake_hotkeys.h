// FakeHotkeys: registrations kept in memory, combinations "taken by another
// application", keys the real key table lacks refused, and presses (with
// their repeats while held) and changes made in the desktop's settings
// triggered by tests.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/hotkeys.h"
#include "platform/shell.h"

namespace pelta::platform {

// Thread-safe; Press(), Answer() and ChangedInDesktop() call the handlers
// on the calling thread. By default
// registrations happen on the calling thread; WaitForUiThread() makes them
// behave like a desktop's, which run on the UI thread and wait for it.
class FakeHotkeys final : public Hotkeys {
 public:
  static constexpr const char* kTakenText = "HotKey already registered";
  // The refusal of a key the desktop's key table lacks, as the X11 backend
  // refuses it.
  static constexpr const char* kNoKeyText = "the key is not on this keyboard layout";

  void set_handler(HotkeyHandler handler) override;
  void set_outcome_handler(HotkeyOutcomeHandler handler) override;
  void set_change_handler(HotkeyChangeHandler handler) override;
  Status register_hotkey(const Accelerator& accelerator) override;
  void unregister_all() override;

  // From now on the desktop asks the user before it binds: a registration
  // is accepted and waits for Answer(); a later one or unregister_all()
  // withdraws it unanswered.
  void AnswerLater();
  // Answers the waiting registration on the calling thread (tests call it
  // as the UI thread): registered when `outcome` is ok. Returns false when
  // none waits.
  bool Answer(const Status& outcome);

  // Plays the user moving the registered shortcut to `accelerator` in the
  // desktop's settings: it replaces the registration (presses of the old
  // key stop) and the change handler gets it on the calling thread, even
  // when it is the key registered (as a desktop echoing it would). Returns
  // false, changing nothing, when no shortcut is registered.
  bool ChangedInDesktop(const Accelerator& accelerator);

  // Registering `accelerator` fails with kTakenText from now on.
  void TakenByOtherApp(const Accelerator& accelerator);
  // Simulates a press (and release) of `accelerator` when it is registered.
  // A press (not a repeat or release) first runs the key-grab observer:
  // on X11 the shortcut's grab takes the keyboard focus from the focused
  // window at every press. Returns true iff it was registered.
  bool Press(const Accelerator& accelerator, HotkeyState state = HotkeyState::kPressed);
  // Runs, on the pressing thread, when a press activates the shortcut's
  // grab (FakePlatform: the shell's focused window loses the focus).
  void SetKeyGrabObserver(std::function<void()> observer);
  // Simulates holding `accelerator` down long enough for `repeats` key
  // repeats: a press, `repeats` repeats and the release, as X11 sends them.
  // Returns true iff it was registered.
  bool Hold(const Accelerator& accelerator, int repeats);
  std::vector<Accelerator> registered();
  int register_calls();

  // From now on register_hotkey() and unregister_all() called on any thread
  // but `ui_thread` run their work through `shell.run_on_ui_thread` and wait
  // for it, as the desktop backend does. `on_wait` (if set) is called on the
  // waiting thread just before the work is queued.
  void WaitForUiThread(Shell& shell, std::thread::id ui_thread,
                       std::function<void()> on_wait = nullptr);

 private:
  // Runs `work` as configured by WaitForUiThread().
  void OnUiThread(const std::function<void()>& work);
  Status RegisterHere(const Accelerator& accelerator);

  std::mutex mutex_;
  Shell* ui_shell_ = nullptr;
  std::thread::id ui_thread_;
  std::function<void()> on_wait_;
  HotkeyHandler handler_;
  HotkeyOutcomeHandler outcome_handler_;
  HotkeyChangeHandler change_handler_;
  std::function<void()> key_grab_observer_;
  bool answer_later_ = false;
  std::optional<Accelerator> awaiting_;
  std::vector<Accelerator> registered_;
  std::vector<Accelerator> taken_;
  int register_calls_ = 0;
};

}  // namespace pelta::platform
