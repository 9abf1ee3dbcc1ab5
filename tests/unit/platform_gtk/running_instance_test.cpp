// The hand-over of a second start against a stand-in running instance on a
// private bus: the action and the platform data GTK sends (the activation
// token the desktop gave this process, for the popup's focus), no instance,
// an instance that refuses, and no bus at all.
#include "platform/gtk/running_instance.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "support/private_bus.h"

namespace pelta::platform {
namespace {

constexpr char kAppId[] = "com.pelta.hand-over-test";
// The argument types s, av and a{sv} must match the format string with which on_call unpacks them.
constexpr char kActionsXml[] = R"(<node><interface name="org.gtk.Actions">
  <method name="Activate">
    <arg type="s" direction="in"/><arg type="av" direction="in"/><arg type="a{sv}" direction="in"/>
  </method></interface></node>)";

// What the stand-in instance was asked.
struct Activation {
  std::string action;
  std::string startup_id;        // "desktop-startup-id", "" when absent
  std::string activation_token;  // "activation-token", "" when absent
  bool has_cwd = false;
};

// A running instance's action group, served from a thread of its own: it
// owns kAppId, records each Activate and answers it, or refuses it.
class StandInInstance {
 public:
  // Returns only once serve() has tried to take the name, so a test can call the instance at once.
  // The thread starts in the body, not in the initialiser list, because serve() uses members
  // declared after `thread_`.
  StandInInstance(const std::string& address, bool refuse) : refuse_(refuse) {
    thread_ = std::thread([this, address] { serve(address); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return started_; });
  }
  // serve() works on this object until its loop ends, so the thread is joined before the members
  // are destroyed.
  ~StandInInstance() {
    g_main_loop_quit(loop_);
    thread_.join();
  }
  // Needs no lock: the value is written before `started_` is set under the mutex, and the
  // constructor has waited for that.
  bool owns_name() const { return owns_name_; }
  // Returns a copy under the lock, as on_call writes from the serving thread. Holds the latest
  // call, and is empty before the first.
  std::optional<Activation> activation() {
    std::lock_guard lock(mutex_);
    return activation_;
  }

 private:
  void serve(const std::string& address) {
    GMainContext* context = g_main_context_new();
    // GDBus delivers an object's calls to the context that was the thread default at registration,
    // so this must come before the object is registered for on_call to run in this thread's loop.
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    // Opens a connection of its own instead of the process's shared one, so the instance looks
    // like another program on the bus.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kActionsXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&StandInInstance::on_call, nullptr, nullptr, {}};
    guint object = 0;
    // Any failure leaves `owns_name_` false but still reaches the `started_` step, so the
    // constructor does not hang and the test's owns_name() check reports it.
    if (bus != nullptr && node != nullptr) {
      // The path is the application id in GApplication's form: dots become slashes and "-" becomes
      // "_", so com.pelta.hand-over-test gives /com/pelta/hand_over_test. Registered before the
      // name is requested, so whoever sees the name also finds the object.
      object = g_dbus_connection_register_object(
          bus, "/com/pelta/hand_over_test", node->interfaces[0], &vtable, this, nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", kAppId, 4u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      guint32 result = 0;
      if (reply != nullptr) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
      }
      owns_name_ = result == 1;  // the primary owner
    }
    {
      // Set under the mutex so that the constructor cannot miss the wake-up between testing the
      // flag and going to sleep.
      std::lock_guard lock(mutex_);
      started_ = true;
    }
    changed_.notify_all();
    g_main_loop_run(loop_);
    if (object != 0) g_dbus_connection_unregister_object(bus, object);
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (bus != nullptr) g_object_unref(bus);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StandInInstance*>(data);
    const gchar* action = nullptr;
    GVariant* values = nullptr;
    GVariant* platform_data = nullptr;
    // "&s" borrows the action from `parameters`, while each "@" returns a reference that is
    // released below. Activation copies the text into its own string.
    g_variant_get(parameters, "(&s@av@a{sv})", &action, &values, &platform_data);
    Activation a{action};
    const gchar* text = nullptr;
    // A lookup that finds no string under the key leaves the field at "", which is how an absent
    // token is told.
    if (g_variant_lookup(platform_data, "desktop-startup-id", "&s", &text)) a.startup_id = text;
    if (g_variant_lookup(platform_data, "activation-token", "&s", &text)) a.activation_token = text;
    // GTK sends the folder as a byte string, not as "s"; only its presence is recorded.
    GVariant* cwd = g_variant_lookup_value(platform_data, "cwd", G_VARIANT_TYPE_BYTESTRING);
    a.has_cwd = cwd != nullptr;
    if (cwd != nullptr) g_variant_unref(cwd);
    g_variant_unref(values);
    g_variant_unref(platform_data);
    {
      // Stored before the answer goes out, so a caller that has its reply already finds the call
      // in activation(). Refused calls are recorded as well.
      std::lock_guard lock(self->mutex_);
      self->activation_ = a;
    }
    if (self->refuse_) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed",
                                                 "no such action");
    } else {
      // Activate has no output arguments, so null serves as the empty reply.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    }
  }

  const bool refuse_;
  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  bool owns_name_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool started_ = false;
  std::optional<Activation> activation_;
};

// Sets an environment variable for one scope and puts it back.
class ScopedEnv {
 public:
  // The old value is copied because changing the variable may invalidate getenv's pointer. `name`
  // is kept as a pointer and must outlive the scope; a null `value` unsets the variable.
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // A variable that was unset before is unset again, not left as an empty string.
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Each test gets a fixture and so a bus of its own; a name taken in one test cannot show up in
// another.
class HandOverTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start"; }
  pelta::testing::PrivateBus bus_;
};

TEST_F(HandOverTest, TheRunningInstanceTakesTheActionWithTheDesktopsToken) {
  struct Case {
    const char* xdg_activation_token;
    const char* desktop_startup_id;
    const char* expected;  // the token handed over
  };
  // With both variables set, XDG_ACTIVATION_TOKEN wins, and the chosen token is expected under
  // both keys. One instance serves all rows, so the tokens differ from row to row: a record left
  // from the row before would not match.
  const Case cases[] = {
      {"wayland-token-1", nullptr, "wayland-token-1"},
      {nullptr, "x11-startup_TIME42", "x11-startup_TIME42"},
      {"wayland-token-2", "x11-startup_TIME43", "wayland-token-2"},
      {nullptr, nullptr, ""},
  };
  StandInInstance instance(bus_.address(), /*refuse=*/false);
  ASSERT_TRUE(instance.owns_name());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ScopedEnv token("XDG_ACTIVATION_TOKEN", c.xdg_activation_token);
    ScopedEnv startup("DESKTOP_STARTUP_ID", c.desktop_startup_id);
    EXPECT_EQ(hand_over_to_running_instance(kAppId, kShowPopupAction, bus_.address()),
              HandOver::kDone);
    const std::optional<Activation> got = instance.activation();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->action, kShowPopupAction);
    EXPECT_EQ(got->startup_id, c.expected);
    EXPECT_EQ(got->activation_token, c.expected);
    EXPECT_TRUE(got->has_cwd);
  }
}

TEST_F(HandOverTest, NoInstanceARefusingOneAndNoBusAreToldApart) {
  // Nobody owns the name: the caller starts Pelta itself.
  EXPECT_EQ(hand_over_to_running_instance(kAppId, kQuitAction, bus_.address()),
            HandOver::kNoInstance);
  {
    StandInInstance refusing(bus_.address(), /*refuse=*/true);
    ASSERT_TRUE(refusing.owns_name());
    // The name has an owner but the call returns an error, which must not look like kNoInstance.
    // The record checked below proves that the request did arrive.
    EXPECT_EQ(hand_over_to_running_instance(kAppId, kQuitAction, bus_.address()),
              HandOver::kFailed);
    ASSERT_TRUE(refusing.activation());
    EXPECT_EQ(refusing.activation()->action, kQuitAction);
  }
  // A bus that cannot be reached counts as no instance, the same answer as an unowned name.
  EXPECT_EQ(
      hand_over_to_running_instance(kAppId, kQuitAction, "unix:path=/nonexistent/pelta-test-bus"),
      HandOver::kNoInstance);
}

}  // namespace
}  // namespace pelta::platform
