// The copy-to-paste flow with the real listener thread: copies in other
// applications, the listener's skips and deferrals, its registration, the
// program's own pastes, and commands running beside the listener.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <new>
#include <system_error>
#include <thread>

#include "capture/listener.h"
#include "clipboard/clipboard_access.h"
#include "db/prune.h"
#include "paste/paste_command.h"
#include "popup/popup.h"
#include "rich/dib_encode.h"
#include "rich/png_codec.h"
#include "state/events.h"
#include "state/settings_store.h"
#include "support/listening_core.h"

namespace pelta {
namespace {

using std::chrono::milliseconds;

// Runs the real listener thread against a fake clipboard, clock, shell and window host, and checks
// the outcome in the database, the log, the emitted events and the timers. A test usually starts
// the listener, makes a copy as another application, and calls Settle before it looks, because the
// capture happens on the listener's thread. Timers fire when a test moves the fake clock, so waits
// of seconds cost no real time. Conditions such as a refused registration or a held clipboard must
// be set before the step that is to meet them.
class CopyPasteFlowTest : public testing::ListeningCoreTest {
 protected:
  std::int64_t Rows() { return core_.Count("SELECT COUNT(*) FROM entries"); }
};

TEST_F(CopyPasteFlowTest, CopiesAreCapturedWithTheirSourceAndRepeatsMoveToTheTop) {
  // "history-changed" comes after commit, with no lock held: the observer
  // can take the db lock and already sees the new row.
  std::vector<std::int64_t> rows_at_event;
  fakes().shell.SetEmitObserver([&](std::string_view event) {
    if (event == app::kHistoryChanged) rows_at_event.push_back(Rows());
  });
  Start();
  EXPECT_TRUE(core_.state().monitor_ok.load());

  fakes().clipboard.SetText(editor_, "alpha");
  Settle();
  // The fake clock is moved between copies so that they get different times; the order checked
  // below must not rest on equal timestamps.
  fakes().clock.Advance(milliseconds(10));
  fakes().clipboard.SetText(editor_, "beta");
  Settle();
  fakes().clock.Advance(milliseconds(10));
  fakes().clipboard.SetText(editor_, "alpha");
  Settle();

  EXPECT_EQ(core_.Contents(), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(core_.Text("SELECT source_exe FROM entries WHERE content = 'alpha'"), "/usr/bin/gedit");
  // One event per copy: "alpha" makes row 1, "beta" makes row 2, and the repeated "alpha" moves
  // its existing row, so the count is still 2 at the third event.
  EXPECT_EQ(rows_at_event, (std::vector<std::int64_t>{1, 2, 2}));
}

TEST_F(CopyPasteFlowTest, PrivateExcludedAndPausedCopiesAreNotRecorded) {
  Start();
  auto& cb = fakes().clipboard;
  const auto keepass = core_.OpenApp(200, "/usr/bin/KeePassXC.exe", "vault");
  // This text carries no privacy format, so its source application is what must keep it out.
  cb.SetText(keepass, "pw1");
  Settle();
  // The marker has an empty payload: its presence alone excludes the copy.
  cb.SetContents(editor_, {{platform::kFormatUnicodeText, platform::FakeUtf16Text("pw2")},
                           {cb.Format(capture::kFormatExcludeFromMonitor), {}}});
  Settle();
  // Here the value decides, not the presence: the four bytes are a 32-bit zero, which says no to
  // the history.
  cb.SetContents(editor_, {{platform::kFormatUnicodeText, platform::FakeUtf16Text("pw3")},
                           {cb.Format(capture::kFormatCanIncludeInHistory), {0, 0, 0, 0}}});
  Settle();
  core_.state().recording = false;
  cb.SetText(editor_, "pw4");
  Settle();
  EXPECT_EQ(Rows(), 0);

  // Switching recording on again: the next copy is recorded.
  core_.state().last_clipboard_seq = cb.sequence_number();
  // The sequence number has to be caught up before this flag goes on. "pw4" is still on the
  // clipboard, and the list expected below holds only "public".
  core_.state().recording = true;
  cb.SetText(editor_, "public");
  Settle();
  EXPECT_EQ(core_.Contents(), std::vector<std::string>{"public"});
}

TEST_F(CopyPasteFlowTest, AnAppHoldingTheClipboardForTwoSecondsGivesOneRowLater) {
  Start();
  // The hold starts before the copy, so the listener's first attempt to read already finds the
  // clipboard busy.
  fakes().clipboard.HoldOpenByOtherApp(milliseconds(2000));
  fakes().clipboard.SetText(editor_, "patience");
  Settle();
  int rounds = 0;
  // Five steps of 400 ms cover the 2000 ms hold. The limit of 20 rounds, 8000 ms of fake time,
  // turns a capture that never comes into a failed check instead of an endless loop.
  while (Rows() == 0 && rounds++ < 20) {
    fakes().clock.Advance(milliseconds(400));  // timer 2
    Settle();
  }
  EXPECT_EQ(core_.Contents(), std::vector<std::string>{"patience"});
  EXPECT_GE(core_.log_count("capture deferred: the clipboard is in use by another application"), 2);
  EXPECT_EQ(fakes().shell.event_count(app::kHistoryChanged), 1);
  // The retry timer must be gone after the successful attempt, or the listener would keep waking
  // for a copy it has already stored.
  EXPECT_EQ(fakes().listener_host.timer_period(platform::kCaptureRetryTimer), std::nullopt);

  // Nothing further happens once it is stored.
  fakes().clock.Advance(milliseconds(2000));
  Settle();
  EXPECT_EQ(Rows(), 1);
}

TEST_F(CopyPasteFlowTest, TheProgramsOwnPasteIsNotCapturedAgain) {
  Start();
  fakes().clipboard.SetText(editor_, "paste me");
  Settle();
  // Count returns the integer of a one-row query, here the id itself; that works because the table
  // holds a single row.
  const auto id = core_.Count("SELECT id FROM entries");
  app::show_popup(core_.ctx(), true);
  fakes().clock.Advance(milliseconds(1000));

  // The paste runs on a thread of its own, beside the listener; get() waits for it, so the checks
  // below see its final result.
  auto outcome = std::async(std::launch::async, [&] {
                   return paste::run_paste(core_.ctx(), {paste::ItemKind::kEntry, id,
                                                         paste::PasteMode::kPaste, std::nullopt});
                 }).get();
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  EXPECT_EQ(outcome->status, paste::PasteOutcome::Status::kPasted);
  // Capturing the same text again would move the row, not add one, so the row count alone cannot
  // reveal it. The time is therefore read after the paste and the clock moved on, so that a
  // capture during Settle would change it.
  const auto used = core_.Count("SELECT last_used_at FROM entries");
  fakes().clock.Advance(milliseconds(1000));
  Settle();
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(core_.Count("SELECT last_used_at FROM entries"), used) << "not captured again";
  EXPECT_EQ(fakes().keyboard.sent_batches().size(), 1u);
}

TEST_F(CopyPasteFlowTest, AnImageAndItsBitmapTwinAreOneRow) {
  Start();
  rich::Image image{64, 48, std::vector<std::uint8_t>(64 * 48 * 4, 0)};
  // Red rises by 4 per pixel and wraps after 256 bytes, which is 64 pixels, so every row is the
  // same ramp from 0 to 252. Alpha is set to 255 because the zero-filled buffer would otherwise be
  // fully transparent.
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    image.rgba[i] = static_cast<std::uint8_t>(i);
    image.rgba[i + 3] = 255;
  }
  auto png = rich::encode_png(image);
  ASSERT_TRUE(png.ok());
  auto& cb = fakes().clipboard;
  cb.SetContents(editor_, {{cb.Format(capture::kFormatPng), png.value()},
                           {platform::kFormatDib, rich::image_to_dib(image)}});
  Settle();
  fakes().clock.Advance(milliseconds(10));
  // The same picture again, now without the PNG. It must be matched to the stored row although the
  // offered bytes differ: one row, but a second event for the move.
  cb.SetContents(editor_, {{platform::kFormatDib, rich::image_to_dib(image)}});
  Settle();
  EXPECT_EQ(core_.Contents(), std::vector<std::string>{"Image 64 \xC3\x97 48"});
  EXPECT_EQ(fakes().shell.event_count(app::kHistoryChanged), 2);
}

TEST_F(CopyPasteFlowTest, RegistrationIsRetriedEveryFiveSecondsAndAfterResume) {
  fakes().listener_host.RefuseListener(true);
  Start();
  EXPECT_FALSE(core_.state().monitor_ok.load()) << "the first outcome is known at start";
  EXPECT_EQ(fakes().listener_host.timer_period(platform::kRegistrationTimer), milliseconds(5000));
  fakes().clock.Advance(milliseconds(5000));
  Settle();
  // The short text matches both the "registered" and the "unavailable; retrying" message, so
  // neither may have been logged so far.
  EXPECT_EQ(core_.log_count("clipboard listener"), 0) << "an unchanged flag logs nothing";
  fakes().listener_host.RefuseListener(false);
  fakes().clock.Advance(milliseconds(5000));
  Settle();
  EXPECT_TRUE(core_.state().monitor_ok.load());
  EXPECT_EQ(fakes().listener_host.timer_period(platform::kRegistrationTimer), std::nullopt);

  fakes().listener_host.SimulatePowerResume();
  Settle();
  EXPECT_TRUE(core_.state().monitor_ok.load());
  EXPECT_EQ(core_.log_count("clipboard listener registered"), 1) << "no event when unchanged";

  fakes().listener_host.RefuseListener(true);
  // A resume registers anew even while the flag is true; with registration refused, that turns a
  // working listener into an unavailable one and starts the retries.
  fakes().listener_host.SimulatePowerResume();
  Settle();
  EXPECT_FALSE(core_.state().monitor_ok.load());
  EXPECT_EQ(core_.log_count("clipboard listener unavailable; retrying"), 1);
  fakes().listener_host.RefuseListener(false);
  fakes().clock.Advance(milliseconds(5000));
  Settle();
  EXPECT_TRUE(core_.state().monitor_ok.load());
  fakes().clipboard.SetText(editor_, "after resume");
  Settle();
  EXPECT_EQ(Rows(), 1);
}

TEST_F(CopyPasteFlowTest, ALostListenerWindowIsReportedAndMadeAgainOnTheRetrySchedule) {
  Start();
  ASSERT_TRUE(core_.state().monitor_ok.load());
  const platform::WindowId first = core_.state().monitor_hwnd.load();
  fakes().shell.ClearEvents();

  // The display connection goes, and the first attempt to make the window
  // again fails too.
  fakes().listener_host.FailCreateWindow("no display");
  fakes().listener_host.LoseWindow();
  Settle();
  EXPECT_FALSE(core_.state().monitor_ok.load());
  EXPECT_EQ(fakes().shell.event_count(app::kStatusChanged), 1);
  EXPECT_EQ(core_.log_count("clipboard listener window lost"), 1);
  EXPECT_EQ(core_.log_count("clipboard listener unavailable; retrying"), 1);
  EXPECT_EQ(fakes().listener_host.timer_period(platform::kRegistrationTimer), milliseconds(5000));
  fakes().clipboard.SetText(editor_, "while down");
  Settle();
  EXPECT_EQ(Rows(), 0) << "nothing is heard without a window";

  // The failure armed above is used up by this first retry. The next one, five seconds later,
  // succeeds without the test lifting anything.
  fakes().clock.Advance(milliseconds(5000));
  Settle();
  EXPECT_FALSE(core_.state().monitor_ok.load());
  EXPECT_EQ(core_.log_count("cannot create monitor window: no display"), 1);
  EXPECT_EQ(fakes().shell.event_count(app::kStatusChanged), 1) << "unchanged: no event";

  fakes().clock.Advance(milliseconds(5000));
  Settle();
  EXPECT_TRUE(core_.state().monitor_ok.load());
  EXPECT_EQ(fakes().shell.event_count(app::kStatusChanged), 2);
  EXPECT_EQ(fakes().listener_host.timer_period(platform::kRegistrationTimer), std::nullopt);
  const platform::WindowId second = core_.state().monitor_hwnd.load();
  EXPECT_NE(second, first) << "the program's own writes are told apart by the new window";
  fakes().clipboard.SetText(editor_, "after the restart");
  Settle();
  // "while down" is missing for good: the new window hears later copies and does not fetch the one
  // made in between.
  EXPECT_EQ(core_.Contents(), std::vector<std::string>{"after the restart"});
}

TEST_F(CopyPasteFlowTest, AFailedListenerLoopIsReportedAndStartedAgain) {
  Start();
  fakes().shell.ClearEvents();
  fakes().listener_host.FailLoopOnce("out of memory");
  // The loop fails, the listener reports itself unavailable, and after the
  // retry period (the fake clock's sleep passes at once) it runs and
  // registers again: two status changes.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The failure and restart happen on the listener's thread, so this polls in real time; the 30
  // seconds only bound a listener that never comes back.
  while (fakes().shell.event_count(app::kStatusChanged) < 2 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  fakes().listener_host.WaitUntilRunning();
  Settle();
  EXPECT_EQ(fakes().shell.event_count(app::kStatusChanged), 2);
  EXPECT_TRUE(core_.state().monitor_ok.load());
  EXPECT_EQ(core_.log_count("clipboard listener loop failed: out of memory"), 1);
  EXPECT_EQ(core_.log_count("clipboard listener unavailable; retrying"), 1);
  fakes().clipboard.SetText(editor_, "after the failure");
  Settle();
  EXPECT_EQ(core_.Contents(), std::vector<std::string>{"after the failure"});
}

TEST_F(CopyPasteFlowTest, AFailingLostCopyHandlerDoesNotEndTheListener) {
  Start([](std::uint32_t) { throw std::bad_alloc(); });
  fakes().listener_host.NotifyOwnerGone(7);
  Settle();
  EXPECT_TRUE(core_.state().monitor_ok.load());
  // Only the prefix is matched, since what follows may be the exception's own text, which differs
  // between standard libraries.
  EXPECT_EQ(core_.log_count("lost copy not offered again: "), 1) << core_.log_text();
  fakes().clipboard.SetText(editor_, "still listening");
  Settle();
  EXPECT_EQ(core_.Contents(), std::vector<std::string>{"still listening"});
}

TEST_F(CopyPasteFlowTest, AWindowThatCannotBeCreatedIsReported) {
  fakes().listener_host.FailCreateWindow("no display");
  // Called directly, as the error itself is wanted. Unlike a refused registration, which leaves a
  // running listener that retries, a missing window at start is returned to the caller.
  auto started = capture::start_clipboard_listener(core_.ctx());
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.message(), "cannot create monitor window: no display");
}

TEST_F(CopyPasteFlowTest, AFailedNotificationIsDroppedAndTheListenerGoesOn) {
  Start();
  // The thrown int is not a std::exception, so a handler for that type alone would let it escape
  // and end the thread.
  for (const auto& failure : std::vector<std::function<void()>>{
           [] { throw std::bad_alloc(); },
           [] {
             throw std::system_error(
                 std::make_error_code(std::errc::resource_unavailable_try_again));
           },
           [] { throw 42; }}) {
    fakes().clipboard.OnNextRead(failure);
    fakes().clipboard.SetText(editor_, "lost");
    Settle();
  }
  fakes().clipboard.SetText(editor_, "kept");
  Settle();
  EXPECT_EQ(core_.Contents(), std::vector<std::string>{"kept"});
  EXPECT_TRUE(core_.state().monitor_ok.load());
  EXPECT_EQ(core_.log_count("clipboard change not handled: "), 3) << core_.log_text();
}

// Captures on the listener thread, pastes and copies on worker threads and
// prunes on a retention-like thread, all sharing AppState.
TEST_F(CopyPasteFlowTest, CommandsListenerAndRetentionShareTheState) {
  Start();
  for (int i = 0; i < 20; ++i) {
    fakes().clipboard.SetText(editor_, "seed " + std::to_string(i));
    Settle();
  }
  app::show_popup(core_.ctx(), true);
  std::atomic<bool> done{false};
  std::vector<std::thread> workers;
  for (int w = 0; w < 2; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; !done && i < 200; ++i) {
        // Ids stay within 1 to 20, the seeded rows; the second worker is one row ahead at equal i,
        // so at i = 19 it wraps to id 1.
        const std::int64_t id = 1 + (i + w) % 20;
        (void)paste::run_paste(
            core_.ctx(),
            {paste::ItemKind::kEntry, id,
             w == 0 ? paste::PasteMode::kCopy : paste::PasteMode::kPaste, std::nullopt});
      }
    });
  }
  workers.emplace_back([&] {
    while (!done) {
      // The lock is taken afresh for each pass, so the listener and the paste workers can get in
      // between.
      std::lock_guard lock(core_.state().db_mutex);
      (void)db::prune_history(core_.database(), app::retention_limits(core_.state()),
                              fakes().clock.now_unix_ms());
    }
  });
  // No Settle between these copies: they are meant to race with the workers' clipboard writes.
  for (int i = 0; i < 50; ++i) fakes().clipboard.SetText(editor_, "copy " + std::to_string(i));
  Settle();
  done = true;
  for (auto& t : workers) t.join();
  Settle();
  // Copies that a concurrent paste overwrote before the listener read them
  // are legitimately missed; nothing else may be lost or duplicated.
  EXPECT_GE(Rows(), 20);
  // 20 seeds plus 50 copies make 70 rows at most; a higher count would mean that a pasted text was
  // stored as a new item.
  EXPECT_LE(Rows(), 70);
  EXPECT_EQ(core_.Count("SELECT COUNT(*) FROM entries WHERE content NOT LIKE 'seed %' AND "
                        "content NOT LIKE 'copy %'"),
            0);
  fakes().clipboard.SetText(editor_, "after the storm");
  Settle();
  EXPECT_EQ(core_.Contents().front(), "after the storm");
}

}  // namespace
}  // namespace pelta
