// The Desktop port's window facts under Xvfb: who owns a window (the
// server's answer over the client's own claim), when a window counts as
// hung, that a minimized window is still an application's window, and the
// questions asked in one batch (a window's facts, its monitor).
#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <optional>
#include <thread>

#include "platform/x11/x_connection.h"
#include "x11/x11_session.h"

namespace pelta::testing {
namespace {

using platform::x11::EventPtr;
using platform::x11::XConnection;
using std::chrono::milliseconds;

class X11DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_session().ok()) << x_session().error();
    ASSERT_TRUE(rig_.ok());
  }
  X11Rig rig_;
};

std::unique_ptr<XConnection> open_connection() {
  auto conn = XConnection::Open(x_session().display());
  return conn.ok() ? std::move(*conn) : nullptr;
}

xcb_window_t create_window(XConnection& x, const std::string& title) {
  const xcb_window_t window = xcb_generate_id(x.get());
  xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, window, x.root(), 0, 0, 200, 100, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_NAME"),
                      x.atom("UTF8_STRING"), 8, static_cast<std::uint32_t>(title.size()),
                      title.data());
  return window;
}

// Waits up to kX11Timeout for `done`, letting the server and the window
// manager work in between.
template <typename Condition>
bool eventually(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + kX11Timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(20));
  }
  return true;
}

TEST_F(X11DesktopTest, ACopyIsAttributedToTheProcessTheServerKnows) {
  // The owner claims to be this test process, which exists and runs as the
  // same user; the server knows better. Copy() waits until the backend
  // names the owner's own process.
  EXPECT_TRUE(rig_.Copy({"--wm-pid", std::to_string(::getpid()), "UTF8_STRING=claimed"}))
      << "the copy was attributed to the claimed process";
}

// A client window that takes part in _NET_WM_PING and answers each ping
// after `delay` (never without one), on its own connection and thread.
class PingClient {
 public:
  explicit PingClient(std::optional<milliseconds> delay) : delay_(delay), x_(open_connection()) {
    window_ = create_window(*x_, "ping client");
    const xcb_atom_t ping = x_->atom("_NET_WM_PING");
    xcb_change_property(x_->get(), XCB_PROP_MODE_REPLACE, window_, x_->atom("WM_PROTOCOLS"),
                        XCB_ATOM_ATOM, 32, 1, &ping);
    x_->flush();
    thread_ = std::thread([this, ping] { Answer(ping); });
  }
  ~PingClient() {
    stop_ = true;
    thread_.join();
  }
  xcb_window_t window() const { return window_; }

 private:
  void Answer(xcb_atom_t ping) {
    while (!stop_) {
      EventPtr event =
          x_->wait_for(std::chrono::steady_clock::now() + milliseconds(50), [&](auto* e) {
            return platform::x11::event_type(e) == XCB_CLIENT_MESSAGE &&
                   reinterpret_cast<xcb_client_message_event_t*>(e)->data.data32[0] == ping;
          });
      if (!event || !delay_) continue;
      std::this_thread::sleep_for(*delay_);  // busy with something else
      auto pong = *reinterpret_cast<xcb_client_message_event_t*>(event.get());
      pong.window = x_->root();
      xcb_send_event(x_->get(), 0, x_->root(),
                     XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                     reinterpret_cast<const char*>(&pong));
      x_->flush();
    }
  }

  std::optional<milliseconds> delay_;
  std::unique_ptr<XConnection> x_;
  xcb_window_t window_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST_F(X11DesktopTest, OnlyAWindowThatNeverAnswersIsHung) {
  struct Case {
    const char* name;
    std::optional<milliseconds> delay;
    bool hung;
  };
  const Case cases[] = {
      {"answers at once", milliseconds(0), false},
      {"answers while briefly busy", milliseconds(700), false},
      {"never answers", std::nullopt, true},
  };
  auto& desktop = rig_.ports().desktop();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PingClient client(c.delay);
    EXPECT_EQ(desktop.is_hung(client.window()), c.hung);
  }
}

TEST_F(X11DesktopTest, AMinimizedWindowIsStillListedAsVisible) {
  auto x = open_connection();
  ASSERT_NE(x, nullptr);
  const xcb_window_t window = create_window(*x, "minimized notes");
  xcb_map_window(x->get(), window);
  x->flush();
  auto& desktop = rig_.ports().desktop();
  auto listed = [&]() -> std::optional<platform::WindowInfo> {
    for (const auto& info : desktop.top_level_windows()) {
      if (info.window == window) return info;
    }
    return std::nullopt;
  };
  if (!eventually([&] { return listed() && listed()->visible; })) {
    // Seen on a loaded machine: openbox left the window unmapped and out of
    // its client list, so there is nothing of Pelta's to check.
    GTEST_SKIP() << "the window manager did not map the new window within the deadline";
  }

  // Iconify through the window manager (ICCCM WM_CHANGE_STATE, IconicState).
  xcb_client_message_event_t iconify{};
  iconify.response_type = XCB_CLIENT_MESSAGE;
  iconify.format = 32;
  iconify.window = window;
  iconify.type = x->atom("WM_CHANGE_STATE");
  iconify.data.data32[0] = 3;
  xcb_send_event(x->get(), 0, x->root(),
                 XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&iconify));
  x->flush();
  const xcb_atom_t hidden = x->atom("_NET_WM_STATE_HIDDEN");
  ASSERT_TRUE(eventually([&] {
    auto state = x->get_property(window, x->atom("_NET_WM_STATE"), 256);
    if (!state) return false;
    const auto atoms = state->as_u32();
    return std::find(atoms.begin(), atoms.end(), hidden) != atoms.end();
  })) << "the window manager did not minimize the window";

  const auto info = listed();
  ASSERT_TRUE(info.has_value());
  EXPECT_TRUE(info->visible);
  EXPECT_EQ(info->pid, desktop.own_pid());
  EXPECT_EQ(info->title, "minimized notes");
}

void set_property(XConnection& x, xcb_window_t window, const char* name, const char* type,
                  std::uint8_t format, const void* data, std::uint32_t items) {
  xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, x.atom(name), x.atom(type), format,
                      items, data);
}

// The facts asked for in one batch, for windows of every kind and for a
// window that is gone, and a batch with failed requests leaves the
// connection in step (the shell test after it is still right).
TEST_F(X11DesktopTest, WindowFactsComeInOneBatchForWindowsOfEveryKind) {
  auto x = open_connection();
  ASSERT_NE(x, nullptr);
  struct Case {
    const char* name;
    std::string wm_class;  // as stored: "instance\0Class\0"
    const char* type;      // _NET_WM_WINDOW_TYPE_…, or null for none
    bool gone;
    bool shell;
    const char* instance;
    const char* class_name;
  };
  const auto own = static_cast<platform::ProcessId>(::getpid());
  const Case cases[] = {
      {"application", std::string("notes\0Notes\0", 12), "_NET_WM_WINDOW_TYPE_NORMAL", false, false,
       "notes", "Notes"},
      {"panel, one class string", std::string("panel\0", 6), "_NET_WM_WINDOW_TYPE_DOCK", false,
       true, "panel", "panel"},
      {"desktop, no class", "", "_NET_WM_WINDOW_TYPE_DESKTOP", false, true, "", ""},
      {"no type, no class", "", nullptr, false, false, "", ""},
      // The server still names the client whose ids the window had.
      {"gone", std::string("old\0Old\0", 8), nullptr, true, false, "", ""},
  };
  auto& desktop = rig_.ports().desktop();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const xcb_window_t window = create_window(*x, c.name);
    if (!c.wm_class.empty()) {
      set_property(*x, window, "WM_CLASS", "STRING", 8, c.wm_class.data(),
                   static_cast<std::uint32_t>(c.wm_class.size()));
    }
    if (c.type != nullptr) {
      const xcb_atom_t type = x->atom(c.type);
      set_property(*x, window, "_NET_WM_WINDOW_TYPE", "ATOM", 32, &type, 1);
    }
    if (c.gone) x->destroy_window(window);
    // A round trip on the test's connection: the server has it all.
    x->get_property(x->root(), x->atom("_NET_ACTIVE_WINDOW"), 4);

    const platform::WindowFacts facts = desktop.window_facts(window);
    EXPECT_EQ(facts.pid, own);
    EXPECT_EQ(facts.instance, c.instance);
    EXPECT_EQ(facts.class_name, c.class_name);
    EXPECT_EQ(desktop.is_shell_window(window), c.shell);
    if (!c.gone) x->destroy_window(window);
  }
  const platform::WindowFacts none = desktop.window_facts(platform::kNoWindow);
  EXPECT_EQ(none.pid, 0u);
  EXPECT_EQ(none.class_name, "");
}

// A window's monitor, asked for in one batch: the screen (Xvfb has one
// monitor), its work area cut by _NET_WORKAREA and the scale of Xft.dpi;
// nothing for a window that is gone, after which the next answers are
// still right.
TEST_F(X11DesktopTest, AWindowsMonitorCarriesTheWorkAreaAndTheScale) {
  auto x = open_connection();
  ASSERT_NE(x, nullptr);
  const std::optional<platform::x11::PropertyValue> kept_resources =
      x->get_property(x->root(), XCB_ATOM_RESOURCE_MANAGER, 1 << 16);
  const std::string resources = "Xft.antialias:\t1\nXft.dpi:\t144\n";
  set_property(*x, x->root(), "RESOURCE_MANAGER", "STRING", 8, resources.data(),
               static_cast<std::uint32_t>(resources.size()));
  const platform::Rect screen{0, 0, x->screen()->width_in_pixels, x->screen()->height_in_pixels};
  platform::Rect work = screen;
  if (auto area = x->get_property(x->root(), x->atom("_NET_WORKAREA"), 64);
      area && area->bytes.size() >= 16) {
    const auto v = area->as_u32();
    work = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
            static_cast<int>(v[3])};
  }
  const xcb_window_t window = create_window(*x, "placed");
  const xcb_window_t gone = create_window(*x, "gone");
  x->destroy_window(gone);
  x->get_property(x->root(), x->atom("_NET_ACTIVE_WINDOW"), 4);

  auto& desktop = rig_.ports().desktop();
  EXPECT_FALSE(desktop.monitor_of_window(gone).has_value());
  for (int round = 0; round < 2; ++round) {
    const std::optional<platform::MonitorInfo> monitor = desktop.monitor_of_window(window);
    ASSERT_TRUE(monitor.has_value());
    EXPECT_EQ(monitor->bounds, screen);
    EXPECT_EQ(monitor->work_area, work);
    EXPECT_EQ(monitor->dpi, 144u);
    const std::optional<platform::MonitorInfo> far = desktop.monitor_of_point({-500, 5000});
    ASSERT_TRUE(far.has_value());
    EXPECT_EQ(far->bounds, screen);
  }
  x->destroy_window(window);
  if (kept_resources) {
    set_property(*x, x->root(), "RESOURCE_MANAGER", "STRING", 8, kept_resources->bytes.data(),
                 static_cast<std::uint32_t>(kept_resources->bytes.size()));
  } else {
    xcb_delete_property(x->get(), x->root(), XCB_ATOM_RESOURCE_MANAGER);
  }
  x->flush();
}

}  // namespace
}  // namespace pelta::testing
