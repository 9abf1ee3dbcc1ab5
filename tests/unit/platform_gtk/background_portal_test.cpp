// Launch at sign-in of a sandboxed install through a stand-in background
// portal on a private session bus: what the request asks for, and how each
// answer becomes success or the user-facing refusal.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "platform/gtk/xdg_autostart.h"
#include "session_bus_fixture.h"
#include "support/temp_dir.h"

namespace pelta::platform::gtk {
namespace {

using testing::RunUntil;

// GDBus checks incoming calls against these argument types and answers a mismatch with an error
// before OnCall runs. The Response signal isn't declared, since emitting a signal doesn't consult
// this description.
constexpr char kPortalIntrospection[] = R"xml(
<node>
  <interface name="org.freedesktop.portal.Background">
    <method name="RequestBackground">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
  </interface>
</node>)xml";

// Answers every RequestBackground with `response` and "autostart" = `grant`.
class FakePortal {
 public:
  // What one call asked for. The defaults remain when the caller leaves an option out, so a
  // missing option shows up as false or as an empty list.
  struct Request {
    bool autostart = false;
    std::vector<std::string> commandline;
  };

  // Opens a connection of its own instead of the process-wide shared one, so the portal is a
  // separate peer on the bus and can be closed without cutting off the code under test.
  FakePortal(guint32 response, bool grant) : response_(response), grant_(grant) {
    GCharPtr address(g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    connection_.reset(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr));
    // Without a connection the object stays inert, and the destructor then has nothing to undo.
    if (!connection_) {
      ADD_FAILURE() << "no session bus";
      return;
    }
    static GDBusNodeInfo* const node = g_dbus_node_info_new_for_xml(kPortalIntrospection, nullptr);
    static const GDBusInterfaceVTable vtable = {&FakePortal::OnCall, nullptr, nullptr, {}};
    // The object is registered before the name is requested, so a call that arrives as soon as the
    // name is owned already finds its handler.
    object_ =
        g_dbus_connection_register_object(connection_.get(), "/org/freedesktop/portal/desktop",
                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
    name_ = g_bus_own_name_on_connection(
        connection_.get(), "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, gpointer self) {
          static_cast<FakePortal*>(self)->owned_ = true;
        },
        nullptr, this, nullptr);
    // The name callback is delivered by the main loop, so the loop has to run here. Returning
    // earlier would let a test call a portal that isn't on the bus yet.
    EXPECT_TRUE(RunUntil([&] { return owned_; }));
  }
  // Gives the name up and closes the connection, so that the next portal in the same test can own
  // the name.
  ~FakePortal() {
    if (!connection_) return;
    g_bus_unown_name(name_);
    g_dbus_connection_unregister_object(connection_.get(), object_);
    g_dbus_connection_close_sync(connection_.get(), nullptr, nullptr);
  }
  FakePortal(const FakePortal&) = delete;
  FakePortal& operator=(const FakePortal&) = delete;

  const std::vector<Request>& requests() const { return requests_; }

 private:
  // Handles one call in three steps: record the options, return the request handle, then emit the
  // Response signal on that handle. It runs in the main loop of the thread that built the portal,
  // the same thread that reads requests().
  static void OnCall(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                     const gchar*, GVariant* parameters, GDBusMethodInvocation* invocation,
                     gpointer self) {
    auto* portal = static_cast<FakePortal*>(self);
    GVariantPtr options(g_variant_get_child_value(parameters, 1));
    Request request;
    // The "b" format writes a gboolean, which is as wide as an int, so a C++ bool can't be passed
    // here.
    gboolean autostart = FALSE;
    g_variant_lookup(options.get(), "autostart", "b", &autostart);
    request.autostart = autostart != FALSE;
    const gchar** commandline = nullptr;
    // This format allocates only the array; the strings still belong to the options variant. That
    // is why they are copied in the loop and the array alone is freed with g_free().
    if (g_variant_lookup(options.get(), "commandline", "^a&s", &commandline)) {
      for (const gchar** arg = commandline; *arg != nullptr; ++arg) {
        request.commandline.emplace_back(*arg);
      }
      g_free(commandline);
    }
    const gchar* token = "t";
    // Borrows the string from the options, which must outlive its use below. If the caller sends
    // no token, the default stays.
    g_variant_lookup(options.get(), "handle_token", "&s", &token);
    portal->requests_.push_back(request);

    // The request path holds the caller's unique name without its colon and with dots as
    // underscores: ":1.42" with token "abc" ends in "request/1_42/abc". A caller can work this
    // path out beforehand and subscribe before it calls.
    std::string caller = sender + 1;
    for (char& c : caller) {
      if (c == '.') c = '_';
    }
    const std::string handle =
        std::string("/org/freedesktop/portal/desktop/request/") + caller + "/" + token;
    // The reply goes out before the signal on the same connection, so the caller sees them in that
    // order. This call also takes over the invocation, which must not be used afterwards.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", handle.c_str()));

    GVariantBuilder results;
    g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&results, "{sv}", "background", g_variant_new_boolean(TRUE));
    g_variant_builder_add(&results, "{sv}", "autostart", g_variant_new_boolean(portal->grant_));
    // Addressed to the caller alone, not broadcast. Building the tuple consumes the results
    // builder, so it needs no separate clean-up.
    g_dbus_connection_emit_signal(connection, sender, handle.c_str(),
                                  "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(ua{sv})", portal->response_, &results), nullptr);
  }

  guint32 response_;
  bool grant_;
  GObjectPtr<GDBusConnection> connection_;
  guint object_ = 0;
  guint name_ = 0;
  bool owned_ = false;
  std::vector<Request> requests_;
};

class BackgroundPortalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::DesktopSession().ok()) << testing::DesktopSession().error();
    // Stands in for the file that describes a Flatpak sandbox; with it in place the tests expect
    // is_packaged() to be true.
    pelta::testing::write_file(temp_.path() / "flatpak-info",
                               "[Application]\nname=com.pelta.app\n");
    autostart_ = CreateXdgAutostart({.executable = "/app/bin/pelta",
                                     .config_home = temp_.path() / "config",
                                     .flatpak_info = temp_.path() / "flatpak-info"});
  }

  // Runs `call` on a worker (it blocks until the portal answers) while this
  // thread serves the portal.
  Status OnWorker(const std::function<Status()>& call) {
    // Written by the worker and read only after join(), so it needs no lock of its own; the atomic
    // flag just tells the loop when to stop.
    std::optional<Status> result;
    std::atomic<bool> done{false};
    std::thread worker([&] {
      result = call();
      done = true;
    });
    // Running the call on this thread would deadlock: it waits for an answer that only this
    // thread's main loop can deliver.
    const bool finished = RunUntil([&] { return done.load(); });
    worker.join();
    EXPECT_TRUE(finished);
    return *result;
  }

  pelta::testing::TempDir temp_;
  std::unique_ptr<Autostart> autostart_;
};

TEST_F(BackgroundPortalTest, EachAnswerBecomesSuccessOrTheRefusal) {
  ASSERT_TRUE(autostart_->is_packaged());
  struct Case {
    const char* name;
    bool enable;
    guint32 response;
    bool grant;
    const char* error;  // null: success
  };
  // The same answer can mean different things: response 0 without the grant is a success when
  // turning off but a refusal when turning on. Response 1 gets the message about the user's own
  // setting, and response 2 the general one.
  const Case cases[] = {
      {"granted", true, 0, true, nullptr},
      {"turned off", false, 0, false, nullptr},
      {"user said no", true, 1, false,
       "You have Pelta turned off for running in the background. Allow it in your desktop's "
       "settings for apps."},
      {"allowed in background only", true, 0, false,
       "Your desktop didn't allow Pelta to start at sign-in."},
      {"other failure", true, 2, false, "Your desktop didn't allow Pelta to start at sign-in."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new portal for each case starts with an empty request list, so exactly one request is
    // expected below.
    FakePortal portal(c.response, c.grant);
    const Status status =
        OnWorker([&] { return c.enable ? autostart_->enable() : autostart_->disable(); });
    if (c.error == nullptr) {
      EXPECT_TRUE(status.ok()) << status.message();
    } else {
      EXPECT_EQ(status.message(), c.error);
    }
    ASSERT_EQ(portal.requests().size(), 1u);
    EXPECT_EQ(portal.requests()[0].autostart, c.enable);
    // Both directions send the same command line, with the bare program name and not the
    // configured /app/bin/pelta.
    EXPECT_EQ(portal.requests()[0].commandline, (std::vector<std::string>{"pelta", "--autostart"}));
  }
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "config" / "autostart"))
      << "a sandboxed install writes no entry of its own";
}

TEST_F(BackgroundPortalTest, NoPortalIsAnErrorAndTheHostEntryTellsTheState) {
  // No portal is created in this test, so the bus name has no owner and the call fails.
  const Status status = OnWorker([&] { return autostart_->enable(); });
  ASSERT_FALSE(status.ok());
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the rest of the message open.
  EXPECT_EQ(status.message().rfind("the desktop portal failed RequestBackground", 0), 0u)
      << status.message();

  ::setenv("HOME", temp_.path().c_str(), 1);
  ::unsetenv("FLATPAK_ID");
  EXPECT_FALSE(autostart_->is_enabled());
  // The state is read from the autostart folder under HOME, not from the config_home passed in
  // SetUp(), so creating this file alone turns the answer from false to true.
  const auto host_entry = temp_.path() / ".config" / "autostart" / "com.pelta.app.desktop";
  std::filesystem::create_directories(host_entry.parent_path());
  pelta::testing::write_file(host_entry, "[Desktop Entry]\nType=Application\nName=Pelta\nExec=x\n");
  EXPECT_TRUE(autostart_->is_enabled());
}

}  // namespace
}  // namespace pelta::platform::gtk
