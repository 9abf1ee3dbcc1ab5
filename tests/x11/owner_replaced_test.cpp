// Which owner-change notices of one batch are not worth probing: only
// those whose owner another window (or nobody) replaced later in the
// batch; the newest copy is always probed.
#include <gtest/gtest.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/x11/selection_owner.h"

namespace pelta::platform::x11 {
namespace {

constexpr std::uint8_t kBase = 87;  // any XFixes event base
constexpr xcb_atom_t kClipboard = 300;
constexpr xcb_atom_t kPrimary = 1;

// Zeroed memory of 32 bytes, the size of an X11 core event, so the fields left unset read as 0. It
// comes from calloc because xcb events are released with free.
EventPtr notice(std::uint8_t subtype, xcb_window_t owner, xcb_atom_t selection = kClipboard) {
  auto* e = static_cast<xcb_xfixes_selection_notify_event_t*>(std::calloc(1, 32));
  // XCB_XFIXES_SELECTION_NOTIFY is 0, so the type is 87 with the top bit clear, as in an event
  // from the server itself.
  e->response_type = kBase + XCB_XFIXES_SELECTION_NOTIFY;
  e->subtype = subtype;
  e->owner = owner;
  e->selection = selection;
  return EventPtr(reinterpret_cast<xcb_generic_event_t*>(e));
}

EventPtr set_owner(xcb_window_t owner, xcb_atom_t selection = kClipboard) {
  return notice(XCB_XFIXES_SELECTION_EVENT_SET_SELECTION_OWNER, owner, selection);
}

EventPtr other_event() {
  auto* e = static_cast<xcb_generic_event_t*>(std::calloc(1, 32));
  // A core event type (28), so it cannot match the XFixes type 87.
  e->response_type = XCB_PROPERTY_NOTIFY;
  return EventPtr(e);
}

TEST(OwnerReplacedTest, OnlyAnotherOwnerLaterInTheBatchReplacesANotice) {
  struct Case {
    const char* name;
    // Builds the rest of the batch when the case runs, so the table itself holds no events.
    std::vector<EventPtr> (*later)();
    bool replaced;
  };
  const Case cases[] = {
      {"the last notice of a burst", [] { return std::vector<EventPtr>{}; }, false},
      {"only other events follow",
       [] {
         std::vector<EventPtr> v;
         v.push_back(other_event());
         return v;
       },
       false},
      {"another window took it",
       [] {
         std::vector<EventPtr> v;
         v.push_back(other_event());
         v.push_back(set_owner(11));
         return v;
       },
       true},
      {"nobody owns it now",
       [] {
         std::vector<EventPtr> v;
         v.push_back(set_owner(XCB_WINDOW_NONE));
         return v;
       },
       true},
      {"the same window took it again",
       [] {
         std::vector<EventPtr> v;
         // 10 is also the owner in the notice under test, so that window still holds the selection
         // and is worth probing.
         v.push_back(set_owner(10));
         return v;
       },
       false},
      {"its owner exited",
       [] {
         std::vector<EventPtr> v;
         // The owner is none here too, as in the case of nobody owning it; only the subtype
         // differs, and that alone turns the result to false.
         v.push_back(notice(XCB_XFIXES_SELECTION_EVENT_SELECTION_CLIENT_CLOSE, XCB_WINDOW_NONE));
         return v;
       },
       false},
      {"another client made up a later notice",
       [] {
         std::vector<EventPtr> v;
         v.push_back(set_owner(11));
         // 87 | 0x80 is 215. Without this bit the event equals the one that does replace the
         // notice.
         v.back()->response_type |= 0x80;  // sent with SendEvent
         return v;
       },
       false},
      {"another selection changed",
       [] {
         std::vector<EventPtr> v;
         // Each selection has its own owner, so a new owner of PRIMARY says nothing about
         // CLIPBOARD.
         v.push_back(set_owner(11, kPrimary));
         return v;
       },
       false},
  };
  // The notice under test in each case: window 10 took CLIPBOARD.
  const EventPtr first = set_owner(10);
  for (const Case& c : cases) {
    const std::vector<EventPtr> later = c.later();
    EXPECT_EQ(owner_replaced_later(*first, later, kBase), c.replaced) << c.name;
  }
  // A notice that is not an owner change is never "replaced".
  std::vector<EventPtr> later;
  later.push_back(set_owner(11));
  // The later event would replace an owner change, so the false result can only come from the type
  // of the first event.
  EXPECT_FALSE(owner_replaced_later(*other_event(), later, kBase));
}

}  // namespace
}  // namespace pelta::platform::x11
