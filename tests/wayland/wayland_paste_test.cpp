// The core's paste on a private headless sway: the target's facts (its
// pid from sway's window tree, app id, executable) are read with one
// request for the tree, and Ctrl+V from the virtual keyboard puts the
// item into the GTK window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "capture/capture_store.h"
#include "paste/paste_command.h"
#include "wayland/wayland_core.h"

namespace pelta::testing {
namespace {

TEST(WaylandPaste, APasteReadsSwaysWindowTreeOnce) {
  ASSERT_TRUE(sway_session().ok()) << sway_session().error();
  WaylandCore core;
  ASSERT_TRUE(core.ok()) << core.rig().error();
  platform::wayland::WaylandDesktop& desktop = core.rig().part<platform::wayland::WaylandDesktop>();
  TempDir dir;
  const auto typed = dir.path() / "typed";
  ::setenv("GDK_BACKEND", "wayland", 1);
  ChildProcess target({PELTA_PASTE_TARGET, typed.string()});
  platform::WindowId window = platform::kNoWindow;
  ASSERT_TRUE(eventually([&] {
    window = desktop.foreground_window();
    return window != platform::kNoWindow;
  })) << "the window never became active";

  ASSERT_TRUE(capture::capture_text(core.ctx(), "pear", {}, std::nullopt).ok());
  std::int64_t id = 0;
  {
    std::lock_guard lock(core.state().db_mutex);
    auto query = core.state().db->prepare("SELECT MAX(id) FROM entries");
    ASSERT_TRUE(query.ok());
    ASSERT_TRUE(query->step().ok());
    id = query->column_int64(0);
  }
  {
    std::lock_guard lock(core.state().popup_target_mutex);
    core.state().popup_target = {true, window};
  }
  const std::uint64_t before = desktop.sway_tree_reads();
  auto outcome = paste::run_paste(
      core.ctx(), {paste::ItemKind::kEntry, id, paste::PasteMode::kPaste, std::nullopt});
  ASSERT_TRUE(outcome.ok()) << outcome.message();
  EXPECT_EQ(outcome->status, paste::PasteOutcome::Status::kPasted) << outcome->reason;
  EXPECT_EQ(outcome->target_app, "e2e_paste_target");
  EXPECT_EQ(desktop.sway_tree_reads() - before, 1u);
  EXPECT_TRUE(eventually([&] { return read_file(typed) == "pear"; })) << read_file(typed);
}

}  // namespace
}  // namespace pelta::testing
