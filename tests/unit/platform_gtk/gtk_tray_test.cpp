// The tray as a StatusNotifierItem on a private session bus, seen from a
// test panel: registration with the watcher, icon pixels, tooltip and menu
// over D-Bus, clicks reaching the core's handlers on the UI thread, changes
// from other threads, and a watcher that restarts.
#include "platform/gtk/gtk_tray.h"

#include <gtest/gtest.h>
#include <spng.h>

#include <thread>
#include <vector>

#include "app/tray_icons.h"
#include "app/tray_menu.h"
#include "session_bus_fixture.h"

namespace pelta::platform::gtk {
namespace {

using testing::MenuClickEvent;
using testing::MenuEntry;
using testing::MenuLayout;
using testing::RunUntil;
using testing::TestPanel;

// ARGB rows of `png` decoded by libspng (not the decoder under test).
std::vector<std::uint8_t> ExpectedArgb(std::span<const std::uint8_t> png) {
  // Reorders each pixel from R,G,B,A to A,R,G,B: 11 22 33 FF becomes FF 11 22 33. A PNG that fails
  // to decode gives an empty result.
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, png.data(), png.size());
  std::size_t size = 0;
  std::vector<std::uint8_t> rgba;
  if (spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0) {
    rgba.resize(size);
    if (spng_decode_image(ctx, rgba.data(), size, SPNG_FMT_RGBA8, 0) != 0) rgba.clear();
  }
  spng_ctx_free(ctx);
  std::vector<std::uint8_t> argb;
  // Written as `i + 3 < size` because `size - 3` would wrap around for an empty image.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    argb.insert(argb.end(), {rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2]});
  }
  return argb;
}

// One entry of the item's IconPixmap property, with its pixels copied out of the variant.
struct Pixmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;
};

// A null property gives an empty list, so the size check in the test fails instead of a crash
// here.
std::vector<Pixmap> Pixmaps(GVariant* value) {
  std::vector<Pixmap> out;
  if (value == nullptr) return out;
  for (gsize i = 0; i < g_variant_n_children(value); ++i) {
    GVariantPtr entry(g_variant_get_child_value(value, i));
    Pixmap pixmap;
    GVariant* bytes = nullptr;
    // "@ay" hands out a new reference to the byte array; `owned` releases it at the end of each
    // round, after the pixels have been copied.
    g_variant_get(entry.get(), "(ii@ay)", &pixmap.width, &pixmap.height, &bytes);
    GVariantPtr owned(bytes);
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &size, 1));
    pixmap.argb.assign(data, data + size);
    out.push_back(std::move(pixmap));
  }
  return out;
}

// The title is the third field of the ToolTip structure, hence child 2. "&s" borrows the text from
// the variant, and the returned string copies it while the caller's variant is still alive.
std::string TooltipTitle(GVariant* tooltip) {
  if (tooltip == nullptr) return "<none>";
  const gchar* title = nullptr;
  g_variant_get_child(tooltip, 2, "&s", &title);
  return title;
}

// The result points into `menu` and is valid only as long as that vector; the first entry with the
// label wins, and null means none has it.
const MenuEntry* FindLabel(const std::vector<MenuEntry>& menu, const std::string& label) {
  for (const MenuEntry& entry : menu) {
    if (entry.label == label) return &entry;
  }
  return nullptr;
}

// The test plays both sides: `panel_` watches and calls over D-Bus while `tray_` lives in the same
// process. SetUp starts the watcher first, so the tray finds one when a test creates it.
class GtkTrayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::DesktopSession().ok()) << testing::DesktopSession().error();
    // Held for the whole test: the shared connection the tray uses lives
    // only while someone holds it.
    bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    ASSERT_TRUE(bus_) << "no session bus";
    // The tray shares this connection, so its unique name is both what the watcher should see
    // registered and the address for the panel's calls.
    service_ = g_dbus_connection_get_unique_name(bus_.get());
    panel_.StartWatcher();
  }

  // Creates the tray with the core's icon, tooltip and menu; the handlers
  // record what reaches them and on which thread.
  void CreateTray() {
    tray_ = CreateGtkTray();
    ASSERT_TRUE(tray_
                    ->create(
                        app::recording_icon_png(), app::kTrayInitialTooltip, app::tray_menu_items(),
                        [this](std::string_view id) {
                          // Recorded before the quit branch below, so the choice is kept even
                          // though the tray is removed during the same call.
                          menu_choices_.emplace_back(id);
                          handler_threads_.push_back(std::this_thread::get_id());
                          // The core removes the icon from inside the handler.
                          if (id == app::kTrayItemQuit) tray_->remove();
                        },
                        [this](TrayIconEvent event) {
                          icon_events_.push_back(event);
                          handler_threads_.push_back(std::this_thread::get_id());
                        })
                    .ok());
    // Two waits, because the panel seeing the registration and the tray switching its mode are
    // separate events. A failed ASSERT here leaves only this helper; the calling test goes on.
    ASSERT_TRUE(RunUntil([&] { return panel_.registrations().size() == 1; }));
    ASSERT_TRUE(
        RunUntil([&] { return GtkTrayModeForTesting(*tray_) == GtkTrayMode::kStatusNotifier; }));
  }

  // Fetches the layout anew on each call, so the id belongs to the menu as it is now; -1 when no
  // entry has the label.
  int MenuId(const std::string& label) {
    const std::vector<MenuEntry> menu = MenuLayout(panel_, service_);
    const MenuEntry* entry = FindLabel(menu, label);
    return entry == nullptr ? -1 : entry->id;
  }

  // Checks only that the D-Bus call succeeded. The handler's effect has to be awaited by the
  // caller with RunUntil.
  void Click(int menu_id) {
    GErrorPtr error;
    EXPECT_TRUE(panel_.Call(service_, "/MenuBar", "com.canonical.dbusmenu", "Event",
                            MenuClickEvent(menu_id), &error))
        << ErrorText(error);
  }

  // Members are destroyed in reverse order, so the tray goes before the panel and before this hold
  // on the connection.
  GObjectPtr<GDBusConnection> bus_;
  TestPanel panel_;
  std::string service_;
  std::unique_ptr<Tray> tray_;
  std::vector<std::string> menu_choices_;
  std::vector<TrayIconEvent> icon_events_;
  std::vector<std::thread::id> handler_threads_;
};

TEST_F(GtkTrayTest, RegistersWithTheWatcherAndExportsIconTooltipAndMenu) {
  CreateTray();
  EXPECT_EQ(panel_.registrations()[0], service_);
  EXPECT_EQ(GtkTrayModeForTesting(*tray_), GtkTrayMode::kStatusNotifier);
  EXPECT_TRUE(tray_->exists());

  GVariantPtr icon = panel_.ItemProperty(service_, "IconPixmap");
  const std::vector<Pixmap> pixmaps = Pixmaps(icon.get());
  ASSERT_EQ(pixmaps.size(), 1u);
  EXPECT_EQ(pixmaps[0].width, 32);
  EXPECT_EQ(pixmaps[0].height, 32);
  EXPECT_EQ(pixmaps[0].argb, ExpectedArgb(app::recording_icon_png()));

  EXPECT_EQ(TooltipTitle(panel_.ItemProperty(service_, "ToolTip").get()), "Pelta");
  GVariantPtr menu_path = panel_.ItemProperty(service_, "Menu");
  ASSERT_TRUE(menu_path);
  EXPECT_STREQ(g_variant_get_string(menu_path.get(), nullptr), "/MenuBar");
  GVariantPtr status = panel_.ItemProperty(service_, "Status");
  ASSERT_TRUE(status);
  EXPECT_STREQ(g_variant_get_string(status.get(), nullptr), "Active");
  GVariantPtr is_menu = panel_.ItemProperty(service_, "ItemIsMenu");
  ASSERT_TRUE(is_menu);
  EXPECT_FALSE(g_variant_get_boolean(is_menu.get()));

  const std::vector<MenuEntry> menu = MenuLayout(panel_, service_);
  // Stops the test on a wrong count, since the loop below indexes `labels` by menu position. The
  // separator counts as an entry and has an empty label.
  ASSERT_EQ(menu.size(), 5u);
  const std::vector<std::string> labels = {"Open Pelta", "Pause recording", "Settings…", "",
                                           "Quit Pelta"};
  for (std::size_t i = 0; i < menu.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(menu[i].label, labels[i]);
    EXPECT_EQ(menu[i].type, i == 3 ? "separator" : "");
    EXPECT_TRUE(menu[i].enabled);
  }
}

TEST_F(GtkTrayTest, ActivateAndMenuClicksReachTheHandlersOnTheUiThread) {
  CreateTray();
  ASSERT_TRUE(panel_.Call(service_, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                          g_variant_new("(ii)", 10, 20)));
  ASSERT_TRUE(RunUntil([&] { return !icon_events_.empty(); }));
  // Comparing the whole vector also catches a click that is delivered twice.
  EXPECT_EQ(icon_events_, std::vector<TrayIconEvent>{TrayIconEvent::kLeftClickUp});

  Click(MenuId("Settings…"));
  ASSERT_TRUE(RunUntil([&] { return menu_choices_.size() == 1; }));
  EXPECT_EQ(menu_choices_[0], "settings");

  // Quit removes the icon from inside the handler: the item leaves the bus.
  Click(MenuId("Quit Pelta"));
  ASSERT_TRUE(RunUntil([&] { return menu_choices_.size() == 2; }));
  EXPECT_EQ(menu_choices_[1], "quit");
  EXPECT_FALSE(tray_->exists());
  // The connection is still held by `bus_`, so the missing property shows that the item itself is
  // gone and not merely its connection.
  EXPECT_FALSE(panel_.ItemProperty(service_, "ToolTip"));
  EXPECT_EQ(tray_->set_tooltip("x").message(), "no tray icon");

  // Covers the icon click and both menu choices; the thread that runs the test is the UI thread
  // here.
  for (std::thread::id thread : handler_threads_) EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST_F(GtkTrayTest, ChangesFromAnotherThreadReachThePanel) {
  CreateTray();
  // The test thread waits in join() meanwhile and runs no main loop, so a setter that waited for
  // the UI thread would hang here. The results, including both refusals, must therefore be known
  // on the calling thread.
  std::thread worker([&] {
    EXPECT_TRUE(tray_->set_icon(app::paused_icon_png()).ok());
    EXPECT_TRUE(tray_->set_tooltip("Pelta — recording paused").ok());
    // Underscores are shown literally, not as mnemonics.
    EXPECT_TRUE(tray_->set_item_text(app::kTrayItemToggle, "Resume_recording").ok());
    // A refused icon must leave the previous one in place; the pixel comparison below still
    // expects the paused icon.
    const std::uint8_t not_png[] = {'G', 'I', 'F', '8', '9', 'a'};
    EXPECT_FALSE(tray_->set_icon(not_png).ok());
    EXPECT_EQ(tray_->set_item_text("no-such-item", "x").message(), "no such menu item");
  });
  worker.join();

  // The changes arrive later as signals. At least one of each is enough, as nothing here fixes how
  // many are sent.
  ASSERT_TRUE(RunUntil([&] {
    return panel_.signal_count("NewIcon") >= 1 && panel_.signal_count("NewToolTip") >= 1;
  }));
  EXPECT_EQ(TooltipTitle(panel_.ItemProperty(service_, "ToolTip").get()),
            "Pelta — recording paused");
  GVariantPtr icon = panel_.ItemProperty(service_, "IconPixmap");
  const std::vector<Pixmap> pixmaps = Pixmaps(icon.get());
  ASSERT_EQ(pixmaps.size(), 1u);
  EXPECT_EQ(pixmaps[0].argb, ExpectedArgb(app::paused_icon_png()));
  const std::vector<MenuEntry> menu = MenuLayout(panel_, service_);
  ASSERT_EQ(menu.size(), 5u);
  // A single underscore in a menu label marks a mnemonic and a doubled one is shown as "_", so
  // "Resume_recording" travels as "Resume__recording".
  EXPECT_EQ(menu[1].label, "Resume__recording");
}

TEST_F(GtkTrayTest, RegistersAgainWhenTheWatcherRestarts) {
  CreateTray();
  panel_.StopWatcher();
  // Without a display there is no XEmbed icon to fall back to.
  ASSERT_TRUE(RunUntil([&] { return GtkTrayModeForTesting(*tray_) == GtkTrayMode::kNone; }));
  // exists() tells that the tray was created and not removed, even while no host shows it.
  EXPECT_TRUE(tray_->exists());

  panel_.StartWatcher();
  ASSERT_TRUE(RunUntil([&] { return panel_.registrations().size() == 1; }));
  EXPECT_EQ(panel_.registrations()[0], service_);
  ASSERT_TRUE(
      RunUntil([&] { return GtkTrayModeForTesting(*tray_) == GtkTrayMode::kStatusNotifier; }));
}

TEST_F(GtkTrayTest, RefusesAnIconThatIsNotAPng) {
  tray_ = CreateGtkTray();
  // The full eight-byte PNG signature followed by half of the first chunk's four-byte length, so a
  // check of the signature alone would accept it.
  const std::uint8_t truncated[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0};
  const Status created = tray_->create(truncated, "Pelta", app::tray_menu_items(), {}, {});
  EXPECT_FALSE(created.ok());
  EXPECT_NE(created.message().find("not a valid PNG"), std::string::npos) << created.message();
  EXPECT_FALSE(tray_->exists());
}

}  // namespace
}  // namespace pelta::platform::gtk
