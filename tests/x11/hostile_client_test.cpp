// Other clients that do not play by the rules, under Xvfb: made-up owner
// notices and SelectionClear events, conversions into the program's own
// window, owners that trickle or lie about sizes, TARGETS lists of
// thousands of made-up atoms, and a frozen owner while the program writes.
#include <gtest/gtest.h>
#include <xcb/xfixes.h>

#include <chrono>
#include <cstring>
#include <string>

#include "platform/x11/selection_reader.h"
#include "platform/x11/x_connection.h"
#include "support/command_output.h"
#include "x11/x11_session.h"

namespace pelta::testing {
namespace {

using platform::kFormatUnicodeText;
using platform::x11::Conversion;
using platform::x11::XConnection;
constexpr platform::WindowId kSession = 0x5E00;
// Bounded: a frozen owner would keep xclip waiting for ever.
const std::string kReadText = "timeout 20 xclip -o -selection clipboard -t UTF8_STRING";

// A client of its own on the test's X server that sends what it likes.
class HostileClient {
 public:
  HostileClient() {
    auto conn = XConnection::Open(x_session().display());
    if (conn.ok()) {
      conn_ = std::move(*conn);
      window_ = conn_->create_hidden_window(XCB_EVENT_MASK_PROPERTY_CHANGE);
    }
  }
  bool ok() const { return conn_ != nullptr; }
  XConnection& conn() { return *conn_; }
  xcb_window_t window() const { return window_; }

  // Sends `event` to `destination` and waits until the server has handled
  // it, so everything asked later reaches the destination after it.
  template <typename Event>
  void send(xcb_window_t destination, const Event& event) {
    char wire[32] = {};  // every event goes out as 32 bytes
    static_assert(sizeof(Event) <= sizeof wire);
    std::memcpy(wire, &event, sizeof(Event));
    xcb_send_event(conn_->get(), 0, destination, XCB_EVENT_MASK_NO_EVENT, wire);
    sync();
  }
  void sync() {
    platform::x11::ReplyPtr<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(conn_->get(), xcb_get_input_focus(conn_->get()), nullptr));
  }
  // An XFixes notice claiming that `owner` took CLIPBOARD.
  void forge_owner_notice(xcb_window_t destination, xcb_window_t owner) {
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(conn_->get(), &xcb_xfixes_id);
    xcb_xfixes_selection_notify_event_t notice{};
    notice.response_type = ext->first_event + XCB_XFIXES_SELECTION_NOTIFY;
    notice.subtype = XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER;
    notice.window = destination;
    notice.owner = owner;
    notice.selection = conn_->atom("CLIPBOARD");
    send(destination, notice);
  }
  // Asks for `target` into `property` of `requestor` (any window at all).
  void convert(xcb_window_t requestor, const std::string& target, xcb_atom_t property) {
    xcb_convert_selection(conn_->get(), requestor, conn_->atom("CLIPBOARD"), conn_->atom(target),
                          property, XCB_CURRENT_TIME);
    conn_->flush();
  }

 private:
  std::unique_ptr<XConnection> conn_;
  xcb_window_t window_ = 0;
};

class HostileClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(x_session().ok()) << x_session().error();
    ASSERT_TRUE(rig_.ok());
    ASSERT_TRUE(hostile_.ok());
  }
  platform::Clipboard& clipboard() { return rig_.ports().clipboard(); }
  platform::x11::SelectionOwner& selection() { return rig_.part<platform::x11::X11Clipboard>().selection(); }
  // The program's own write: one session setting `text`.
  void write_text(std::u16string_view text) {
    ASSERT_TRUE(clipboard().open(kSession));
    ASSERT_TRUE(clipboard().empty().ok());
    ASSERT_TRUE(clipboard().set_data(kFormatUnicodeText, core_text(text)).ok());
    clipboard().close();
  }
  // Converts the owner's `target` on a connection of the test's own.
  Conversion convert(const std::string& target, std::size_t limit,
                     platform::x11::ReadDeadlines deadlines) {
    auto conn = XConnection::Open(x_session().display());
    if (!conn.ok()) return {};
    const xcb_window_t window = (*conn)->create_hidden_window(XCB_EVENT_MASK_PROPERTY_CHANGE);
    return platform::x11::convert_selection(**conn, window, (*conn)->atom("CLIPBOARD"),
                                            (*conn)->atom(target), limit, deadlines);
  }
  X11Rig rig_;
  HostileClient hostile_;
};

TEST_F(HostileClientTest, AMadeUpOwnerNoticeIsIgnored) {
  ASSERT_TRUE(rig_.Copy({"UTF8_STRING=from the editor"}));
  const platform::WindowId editor = clipboard().owner();
  const std::uint32_t before = clipboard().sequence_number();
  // "The password manager's window copied": its data would be taken for
  // the editor's, or the editor's copy for the password manager's.
  const xcb_window_t password_manager = hostile_.window();
  hostile_.forge_owner_notice(selection().window(), password_manager);
  EXPECT_EQ(clipboard().owner(), editor) << "the owner is the server's answer";
  // A real copy afterwards: the editor's exit and the new owner are the
  // only changes counted.
  ASSERT_TRUE(rig_.Copy({"UTF8_STRING=next"}));
  EXPECT_EQ(clipboard().sequence_number(), before + 2);
  EXPECT_NE(clipboard().owner(), static_cast<platform::WindowId>(password_manager));
}

TEST_F(HostileClientTest, AMadeUpSelectionClearDoesNotStopServingTheProgramsClipboard) {
  write_text(u"still mine");
  xcb_selection_clear_event_t clear{};
  clear.response_type = XCB_SELECTION_CLEAR;
  clear.owner = selection().window();
  clear.selection = hostile_.conn().atom("CLIPBOARD");
  hostile_.send(selection().window(), clear);
  EXPECT_EQ(command_output(kReadText), "still mine");
}

TEST_F(HostileClientTest, AConversionIntoTheProgramsOwnWindowIsRefusedAndWritesGoOn) {
  // Large enough to be served in increments: the end of a transfer used
  // to clear the requestor's event mask, here the program's own window.
  write_text(std::u16string(600 * 1024, u'x'));
  const xcb_window_t own = selection().window();
  XConnection& c = hostile_.conn();
  const std::uint32_t watch = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_change_window_attributes(c.get(), own, XCB_CW_EVENT_MASK, &watch);
  const xcb_atom_t stolen = c.atom("_HOSTILE_TRANSFER");
  hostile_.convert(own, "UTF8_STRING", stolen);
  // A request of its own afterwards: once it is answered, the first one
  // has been handled too (the owner serves in order).
  const xcb_atom_t marker = c.atom("_HOSTILE_MARKER");
  hostile_.convert(hostile_.window(), "TARGETS", marker);
  platform::x11::EventPtr answer =
      c.wait_for(std::chrono::steady_clock::now() + kX11Timeout, [&](xcb_generic_event_t* e) {
        return platform::x11::event_type(e) == XCB_SELECTION_NOTIFY &&
               reinterpret_cast<xcb_selection_notify_event_t*>(e)->property == marker;
      });
  ASSERT_TRUE(answer);
  auto value = c.get_property(own, stolen, 64);
  EXPECT_FALSE(value) << "nothing is written into the program's own window";
  if (value) {
    // Drive the transfer to its end as a requestor would.
    const auto deadline = std::chrono::steady_clock::now() + kX11Timeout;
    for (;;) {
      xcb_delete_property(c.get(), own, stolen);
      c.flush();
      platform::x11::EventPtr next = c.wait_for(deadline, [&](xcb_generic_event_t* e) {
        if (platform::x11::event_type(e) != XCB_PROPERTY_NOTIFY) return false;
        auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(e);
        return notify->window == own && notify->atom == stolen &&
               notify->state == XCB_PROPERTY_NEW_VALUE;
      });
      if (!next) break;
      auto chunk = c.get_property(own, stolen, 1);
      if (chunk && chunk->bytes.empty()) break;
    }
  }
  write_text(u"after");
  EXPECT_EQ(clipboard().owner(), kSession);
  EXPECT_EQ(command_output(kReadText), "after");
}

TEST_F(HostileClientTest, ATricklingOwnerCannotHoldAReadPastItsWholeDeadline) {
  // 16 bytes every 300 ms: each step is in time, the whole would take
  // about half an hour.
  ASSERT_TRUE(rig_.Copy({"--trickle", "UTF8_STRING=#100000"}));
  const Conversion got =
      convert("UTF8_STRING", 1 << 20, {std::chrono::milliseconds(2000), std::chrono::seconds(2)});
  EXPECT_EQ(got.kind, Conversion::Kind::kTimedOut);
  EXPECT_TRUE(got.bytes.empty());
}

TEST_F(HostileClientTest, AnIncrementalReadStopsAtTheLimit) {
  // The announced size is only a lower bound; this owner announces none.
  ASSERT_TRUE(rig_.Copy({"--trickle", "--incr-size", "0", "UTF8_STRING=#100000"}));
  const Conversion got =
      convert("UTF8_STRING", 64, {std::chrono::milliseconds(2000), std::chrono::seconds(60)});
  EXPECT_EQ(got.kind, Conversion::Kind::kTooLarge);
  EXPECT_GT(got.size, 64u);
  EXPECT_TRUE(got.bytes.empty());
}

TEST_F(HostileClientTest, AHugeTargetsListIsCutAndItsNamesAreNotAllKept) {
  ASSERT_TRUE(rig_.Copy({"--junk-targets", "10000", "UTF8_STRING=among many"}));
  EXPECT_TRUE(clipboard().is_format_available(kFormatUnicodeText));
  EXPECT_LE(selection().state().targets.size(), platform::x11::kMaxTargetsConsidered);
  ASSERT_TRUE(clipboard().open(kSession));
  EXPECT_EQ(clipboard().read(kFormatUnicodeText, 1024).bytes, core_text(u"among many"));
  clipboard().close();

  // The name cache of a connection stays bounded however many names it
  // is asked for, and the answers stay right.
  auto reader = XConnection::Open(x_session().display());
  ASSERT_TRUE(reader.ok());
  std::vector<xcb_atom_t> atoms;
  for (int i = 0; i < 10000; ++i) {
    atoms.push_back(hostile_.conn().atom("junk-target-" + std::to_string(i)));
  }
  const std::vector<std::string> names = (*reader)->atom_names(atoms);
  ASSERT_EQ(names.size(), atoms.size());
  EXPECT_EQ(names[9999], "junk-target-9999");
  EXPECT_LE((*reader)->cached_name_count(), platform::x11::kMaxCachedAtomNames);
  EXPECT_EQ((*reader)->atom_name(atoms[0]), "junk-target-0");
}

TEST_F(HostileClientTest, AWriteSucceedsWhileThePreviousOwnerIsFrozen) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  for (const Case& c : {Case{"froze after offering", {"UTF8_STRING=frozen"}},
                        Case{"never answered", {"--silent", "UTF8_STRING=frozen"}}}) {
    ASSERT_TRUE(rig_.Copy(c.args)) << c.name;
    rig_.owner().signal(SIGSTOP);
    struct Thaw {
      OwnerProcess& owner;
      ~Thaw() { owner.signal(SIGCONT); }
    } thaw{rig_.owner()};
    write_text(u"pasted");
    EXPECT_EQ(clipboard().owner(), kSession) << c.name;
    EXPECT_EQ(command_output(kReadText), "pasted") << c.name;
  }
}

}  // namespace
}  // namespace pelta::testing
