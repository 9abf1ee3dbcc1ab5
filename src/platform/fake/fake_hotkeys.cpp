// FakeHotkeys: in-memory registrations and simulated presses.
#include "platform/fake/fake_hotkeys.h"

#include <algorithm>
#include <future>
#include <utility>

#include "platform/key_symbols.h"

namespace pelta::platform {

// Keeps shortcut registrations in memory and plays the desktop's part towards them. A registration
// passes through OnUiThread(), which picks the thread, into RegisterHere(), which refuses it,
// records it or parks it in awaiting_ until Answer() settles it. Press() and ChangedInDesktop()
// act only on what registered_ holds. Callbacks are copied under mutex_ and called after it is
// released, so a handler can call back into this object without locking the mutex twice.
void FakeHotkeys::set_handler(HotkeyHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void FakeHotkeys::set_outcome_handler(HotkeyOutcomeHandler handler) {
  std::lock_guard lock(mutex_);
  outcome_handler_ = std::move(handler);
}

void FakeHotkeys::set_change_handler(HotkeyChangeHandler handler) {
  std::lock_guard lock(mutex_);
  change_handler_ = std::move(handler);
}

void FakeHotkeys::AnswerLater() {
  std::lock_guard lock(mutex_);
  answer_later_ = true;
}

bool FakeHotkeys::Answer(const Status& outcome) {
  HotkeyOutcomeHandler handler;
  Accelerator accelerator;
  {
    std::lock_guard lock(mutex_);
    if (!awaiting_) return false;
    // Emptied before the handler runs, so each waiting registration is answered once; a second
    // Answer() returns false unless a new registration waits.
    accelerator = *std::exchange(awaiting_, std::nullopt);
    if (outcome.ok()) registered_.push_back(accelerator);
    handler = outcome_handler_;
  }
  if (handler) handler(accelerator, outcome);
  return true;
}

void FakeHotkeys::WaitForUiThread(Shell& shell, std::thread::id ui_thread,
                                  std::function<void()> on_wait) {
  std::lock_guard lock(mutex_);
  ui_shell_ = &shell;
  ui_thread_ = ui_thread;
  on_wait_ = std::move(on_wait);
}

// The lock covers only the choice of thread, because `work` takes mutex_ itself. A call already on
// the UI thread runs `work` directly; queueing it there and waiting would block the thread that
// has to run it.
void FakeHotkeys::OnUiThread(const std::function<void()>& work) {
  Shell* shell = nullptr;
  std::function<void()> on_wait;
  {
    std::lock_guard lock(mutex_);
    if (ui_shell_ && std::this_thread::get_id() != ui_thread_) {
      shell = ui_shell_;
      on_wait = on_wait_;
    }
  }
  if (!shell) {
    work();
    return;
  }
  if (on_wait) on_wait();
  std::promise<void> done;
  shell->run_on_ui_thread([&] {
    work();
    done.set_value();
  });
  // The queued lambda refers to `work` and `done` on this stack frame, so returning before it has
  // run would leave it with dangling references.
  done.get_future().wait();
}

Status FakeHotkeys::register_hotkey(const Accelerator& accelerator) {
  Status status;
  OnUiThread([&] { status = RegisterHere(accelerator); });
  return status;
}

Status FakeHotkeys::RegisterHere(const Accelerator& accelerator) {
  std::lock_guard lock(mutex_);
  // Counted before any check, so refused attempts are included.
  ++register_calls_;
  if (keysyms_of(accelerator.key).empty()) return MakeError(kNoKeyText);
  awaiting_.reset();
  // Success here means only that the request waits: registered_ is unchanged, taken_ is not
  // consulted, and Press() returns false for a new accelerator until Answer() accepts it.
  if (answer_later_) {
    awaiting_ = accelerator;
    return {};
  }
  if (std::find(taken_.begin(), taken_.end(), accelerator) != taken_.end()) {
    return MakeError(kTakenText);
  }
  if (std::find(registered_.begin(), registered_.end(), accelerator) == registered_.end()) {
    registered_.push_back(accelerator);
  }
  return {};
}

void FakeHotkeys::unregister_all() {
  OnUiThread([this] {
    std::lock_guard lock(mutex_);
    registered_.clear();
    awaiting_.reset();
  });
}

void FakeHotkeys::TakenByOtherApp(const Accelerator& accelerator) {
  std::lock_guard lock(mutex_);
  taken_.push_back(accelerator);
}

bool FakeHotkeys::Press(const Accelerator& accelerator, HotkeyState state) {
  HotkeyHandler handler;
  std::function<void()> grab_observer;
  {
    std::lock_guard lock(mutex_);
    if (std::find(registered_.begin(), registered_.end(), accelerator) == registered_.end()) {
      return false;
    }
    handler = handler_;
    if (state == HotkeyState::kPressed) grab_observer = key_grab_observer_;
  }
  // The observer runs before the handler, so the handler already sees the effects of the grab.
  if (grab_observer) grab_observer();
  if (handler) handler(accelerator, state);
  return true;
}

void FakeHotkeys::SetKeyGrabObserver(std::function<void()> observer) {
  std::lock_guard lock(mutex_);
  key_grab_observer_ = std::move(observer);
}

bool FakeHotkeys::ChangedInDesktop(const Accelerator& accelerator) {
  HotkeyChangeHandler handler;
  {
    std::lock_guard lock(mutex_);
    if (registered_.empty()) return false;
    // Replaces the whole list: with two shortcuts registered, only `accelerator` remains.
    registered_ = {accelerator};
    handler = change_handler_;
  }
  if (handler) handler(accelerator);
  return true;
}

bool FakeHotkeys::Hold(const Accelerator& accelerator, int repeats) {
  if (!Press(accelerator, HotkeyState::kPressed)) return false;
  // With `repeats` 2 the handler gets pressed, repeated, repeated, released. Each Press() checks
  // registered_ again, so a handler that unregisters midway silences the rest while Hold() still
  // returns true.
  for (int i = 0; i < repeats; ++i) Press(accelerator, HotkeyState::kRepeated);
  Press(accelerator, HotkeyState::kReleased);
  return true;
}

std::vector<Accelerator> FakeHotkeys::registered() {
  std::lock_guard lock(mutex_);
  return registered_;
}

int FakeHotkeys::register_calls() {
  std::lock_guard lock(mutex_);
  return register_calls_;
}

}  // namespace pelta::platform
