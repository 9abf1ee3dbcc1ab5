// pelta-cli forget-me on a temporary HOME: what it removes, what it leaves
// (other programs' files, what links point to), and when it refuses; in a
// build with the desktop ports also GNOME's custom shortcut (in GSettings'
// keyfile under that HOME) and KDE's kglobalaccel action (a stand-in
// service on a private bus that refuses).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "support/program_run.h"
#include "support/temp_dir.h"

#ifdef PELTA_CLI_DESKTOP_TRACES
#include <gio/gio.h>

#include <mutex>
#include <vector>

#include "support/private_bus.h"
#endif

namespace pelta {
namespace {

namespace fs = std::filesystem;
using testing::shell_quote;

// Long enough for a start on a loaded machine under a sanitizer.
constexpr auto kStartDeadline = std::chrono::seconds(60);
// The pause between two looks for a file keeps the wait from spinning and adds about 20 ms at most
// once the file is there.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

// Gives each test a home folder of its own inside a temporary directory. The path helpers spell
// out where the XDG defaults lead from that home, and Command starts the program so that it works
// out the same places by itself. A test that changes one side must change the other, or it will
// look where the program never writes.
class ForgetMeTest : public ::testing::Test {
 protected:
  fs::path home() const { return dir_.path() / "home"; }
  fs::path data_dir() const { return home() / ".local/share/com.pelta.app"; }
  fs::path autostart_entry() const { return home() / ".config/autostart/com.pelta.app.desktop"; }

  fs::path runtime_dir() const { return dir_.path() / "run"; }
  // Where GSettings' keyfile backend keeps the settings under this HOME.
  fs::path settings_keyfile() const { return home() / ".config/glib-2.0/settings/keyfile"; }

  // The runtime folder is narrowed to its owner (0700), as the XDG rules ask, since a newly made
  // folder gets its mode from the umask. The data folder is not made here: some tests need it
  // absent or put a link in its place.
  void SetUp() override {
    fs::create_directories(home());
    fs::create_directories(runtime_dir());
    fs::permissions(runtime_dir(), fs::perms::owner_all);
  }

  // pelta-cli with only HOME set for the XDG folders (the defaults), the
  // desktop's settings in a key file under it and no session bus but
  // `bus_address`: nothing reaches the machine's own services.
  std::string Command(const std::string& args, const std::string& bus_address = "") const {
    // The inherited XDG folders have to go: with XDG_DATA_HOME still set, forget-me would act on
    // the history of whoever runs the tests instead of the one under the temporary HOME.
    std::string env = "env -u XDG_DATA_HOME -u XDG_CONFIG_HOME -u DBUS_SESSION_BUS_ADDRESS";
    // With no address the variable stays unset, which is not the same as set to an empty string.
    if (!bus_address.empty()) env += " DBUS_SESSION_BUS_ADDRESS=" + shell_quote(bus_address);
    // `args` is added unquoted, so callers may pass several words or a redirection after them, but
    // must quote values themselves.
    return env + " XDG_RUNTIME_DIR=" + shell_quote(runtime_dir().string()) +
           " GSETTINGS_BACKEND=keyfile HOME=" + shell_quote(home().string()) + " " + PELTA_CLI +
           " " + args;
  }
  // Runs without a session bus. A test that needs one calls run_program with Command and the
  // address of its bus.
  testing::ProgramRun Cli(const std::string& args, const std::string& input = "") {
    return testing::run_program(Command(args), input, dir_.path());
  }

  // A history, a launch-at-sign-in entry, and other programs' files beside them.
  void MakeTraces() {
    // The program makes the history itself, so its files are real ones. A failed ASSERT ends this
    // helper only, not the test that called it.
    ASSERT_EQ(Cli("add-text", "remember me").status, 0);
    fs::create_directories(autostart_entry().parent_path());
    // Written by hand, because pelta-cli doesn't change launch at sign-in.
    testing::write_file(autostart_entry(), "[Desktop Entry]\n");
    testing::write_file(autostart_entry().parent_path() / "other.desktop", "[Desktop Entry]\n");
    fs::create_directories(home() / ".local/share/other-app");
  }

  testing::TempDir dir_;
};

TEST_F(ForgetMeTest, RemovesTheHistoryAndAutostartEntryAndNothingElse) {
  MakeTraces();
  // A link inside the data folder is removed; what it points to stays.
  const fs::path outside = dir_.path() / "outside.txt";
  // Lies outside the home folder, so only following the link could reach it.
  testing::write_file(outside, "not Pelta's");
  fs::create_symlink(outside, data_dir() / "link");

  const auto run = Cli("forget-me --yes");
  ASSERT_EQ(run.status, 0) << run.err;
  // Compared whole, so the order counts as well: first the data folder, then the autostart entry,
  // and no line for anything else.
  EXPECT_EQ(run.out,
            "removed " + data_dir().string() + "\nremoved " + autostart_entry().string() + "\n");
  // symlink_status doesn't follow links. A plain exists would also answer false for a link left
  // behind with its target gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(data_dir())));
  EXPECT_FALSE(fs::exists(fs::symlink_status(autostart_entry())));
  EXPECT_TRUE(fs::exists(autostart_entry().parent_path() / "other.desktop"));
  EXPECT_TRUE(fs::exists(home() / ".local/share/other-app"));
  EXPECT_EQ(testing::read_file(outside), "not Pelta's");

  // A second run finds nothing to remove, and that is a success, not an error.
  const auto again = Cli("forget-me --yes");
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(again.out, "Nothing of Pelta is kept for this user.\n");
}

TEST_F(ForgetMeTest, RefusesWithoutConsentOrWithAFolderOfTheCallersChoosing) {
  MakeTraces();
  struct Case {
    const char* args;
    int status;
  };
  const Case cases[] = {
      {"forget-me", 2},  // standard input is a file: no one to ask
      {"--data-dir /tmp forget-me --yes", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // Both cases get a "yes" on standard input, so the first shows that an answer from a file
    // isn't taken as consent. In the second, --yes doesn't help once a folder is named.
    const auto run = Cli(c.args, "yes\n");
    EXPECT_EQ(run.status, c.status);
    // The default folder is the one to check, also in the case that names /tmp: neither may be
    // touched.
    EXPECT_TRUE(fs::exists(data_dir() / "pelta.db"));
    EXPECT_TRUE(fs::exists(autostart_entry()));
  }
}

// GNOME's custom shortcuts with ours after the user's own, as "Add GNOME
// shortcut" leaves them.
constexpr const char* kGnomeShortcuts = R"([org/gnome/settings-daemon/plugins/media-keys]
custom-keybindings=['/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/', '/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/pelta-show-popup/']

[org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0]
name='Terminal'
command='xterm'
binding='<Super>t'

[org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/pelta-show-popup]
name='Pelta: show clipboard history'
command="'/usr/bin/pelta' --show-popup"
binding='<Control><Alt>v'
)";

TEST_F(ForgetMeTest, RefusesWhilePeltaUsesTheDataFolder) {
  MakeTraces();
  fs::create_directories(settings_keyfile().parent_path());
  // The shortcut is put in place so that the refused run below can be shown to leave it alone too.
  testing::write_file(settings_keyfile(), kGnomeShortcuts);
  // A pelta-cli waiting for its arguments on a pipe holds the data folder
  // as a running Pelta does.
  FILE* holder = ::popen((Command("call get_counts -") + " >/dev/null").c_str(), "w");
  ASSERT_NE(holder, nullptr);
  // The folder is taken before the database opens, and the database's
  // shared-memory file exists only while a connection is open (the first
  // start's closed with it).
  ASSERT_FALSE(fs::exists(data_dir() / "pelta.db-shm"));
  // A steady clock, so that a change of the system time can neither cut the wait short nor stretch
  // it.
  const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
  while (!fs::exists(data_dir() / "pelta.db-shm") && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kPollInterval);
  }
  // The loop ends either on the file or on the deadline; this tells the two apart. Going on
  // without the file would test forget-me while the folder may still be free.
  ASSERT_TRUE(fs::exists(data_dir() / "pelta.db-shm"));

  const auto refused = Cli("forget-me --yes");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "pelta-cli: Pelta is running. Quit it first (pelta --quit), then try again.\n");
  EXPECT_TRUE(fs::exists(data_dir() / "pelta.db"));
  EXPECT_TRUE(fs::exists(autostart_entry()));
  // The whole key file is compared: the refusal comes before any trace is removed, not only before
  // the history is.
  EXPECT_EQ(testing::read_file(settings_keyfile()), kGnomeShortcuts);

  // The holder now gets its arguments. pclose flushes them, closes the pipe so that the input
  // ends, and waits for the holder to exit. Only after that is the folder free, so the second
  // forget-me must not move above it.
  std::fputs("{}", holder);
  EXPECT_EQ(::pclose(holder), 0);
  EXPECT_EQ(Cli("forget-me --yes").status, 0);
  EXPECT_FALSE(fs::exists(data_dir()));
}

TEST_F(ForgetMeTest, ADataFolderThatIsALinkIsLeftAlone) {
  const fs::path elsewhere = dir_.path() / "elsewhere";
  fs::create_directories(elsewhere);
  testing::write_file(elsewhere / "keep.txt", "kept");
  // Only the parent is created: the last step of the path must be free for the link.
  fs::create_directories(data_dir().parent_path());
  fs::create_directory_symlink(elsewhere, data_dir());

  const auto run = Cli("forget-me --yes");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "pelta-cli: " + data_dir().string() +
                         " is not a folder (a link or a file); Pelta leaves it alone.\n");
  // Both ends are checked: the link itself stays, and so does the file behind it.
  EXPECT_TRUE(fs::is_symlink(data_dir()));
  EXPECT_EQ(testing::read_file(elsewhere / "keep.txt"), "kept");
}

#ifdef PELTA_CLI_DESKTOP_TRACES

TEST_F(ForgetMeTest, RemovesTheGnomeShortcutAndLeavesTheUsersOwn) {
  // Looked up first because GSettings aborts the process when asked for a schema that isn't
  // installed. The lookup returns a reference of its own, which is dropped at once since only the
  // schema's presence matters.
  GSettingsSchema* schema = g_settings_schema_source_lookup(
      g_settings_schema_source_get_default(), "org.gnome.settings-daemon.plugins.media-keys", TRUE);
  if (schema == nullptr) GTEST_SKIP() << "the media-keys schema is not installed";
  g_settings_schema_unref(schema);
  MakeTraces();
  fs::create_directories(settings_keyfile().parent_path());
  testing::write_file(settings_keyfile(), kGnomeShortcuts);

  const auto run = Cli("forget-me --yes");
  ASSERT_EQ(run.status, 0) << run.err;
  // The shortcut's line stands between the data folder's and the autostart entry's.
  EXPECT_EQ(run.out, "removed " + data_dir().string() + "\nremoved the GNOME keyboard shortcut\n" +
                         "removed " + autostart_entry().string() + "\n");
  const std::string left = testing::read_file(settings_keyfile());
  // The closing bracket right after custom0 is part of the search: it shows that the list now
  // holds that one path and no longer ours.
  EXPECT_NE(left.find("custom-keybindings=['/org/gnome/settings-daemon/plugins/media-keys/"
                      "custom-keybindings/custom0/']"),
            std::string::npos)
      << left;
  EXPECT_NE(left.find("name='Terminal'"), std::string::npos) << left;
  // In the key file only our shortcut's name has a capital "Pelta", so this shows that its name
  // entry is gone.
  EXPECT_EQ(left.find("Pelta"), std::string::npos) << left;

  // The shortcut alone is a trace too; once it is gone nothing is left.
  testing::write_file(settings_keyfile(), kGnomeShortcuts);
  // The data folder and autostart entry went in the first run, so the shortcut's line is the whole
  // output here.
  const auto alone = Cli("forget-me --yes");
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.out, "removed the GNOME keyboard shortcut\n");
  const auto again = Cli("forget-me --yes");
  EXPECT_EQ(again.out, "Nothing of Pelta is kept for this user.\n");
  EXPECT_EQ(again.err, "");
}

// kglobalaccel's calls forget-me makes, on a private bus: the action is
// registered or not, and unregister is answered or refused.
class StandInKglobalaccel {
 public:
  // Does all bus work on the constructing thread and starts the serving thread last. No step
  // throws or stops on a failure: it leaves named_ false, and the test asks ready() before it goes
  // on.
  StandInKglobalaccel(const std::string& address, bool registered, bool refuse)
      : registered_(registered), refuse_(refuse), context_(g_main_context_new()) {
    // GDBus delivers an object's calls in the context that is the thread's default when the object
    // is registered. Pushing context_ first sends them to the loop that thread_ runs.
    g_main_context_push_thread_default(context_);
    bus_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    if (bus_ != nullptr) {
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
      static const GDBusInterfaceVTable vtable = {&StandInKglobalaccel::Call, nullptr, nullptr, {}};
      // Registered before the name is requested, so whoever finds the name on the bus also finds
      // the object. The registration keeps its own reference to the interface, which is why the
      // node can be released next.
      registration_ = g_dbus_connection_register_object(bus_, "/kglobalaccel", node->interfaces[0],
                                                        &vtable, this, nullptr, nullptr);
      g_dbus_node_info_unref(node);
      GVariant* owned = g_dbus_connection_call_sync(
          bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "RequestName", g_variant_new("(su)", "org.kde.kglobalaccel", 4u), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (owned != nullptr) {
        guint32 reply = 0;
        g_variant_get(owned, "(u)", &reply);
        named_ = reply == 1;  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
        g_variant_unref(owned);
      }
    }
    // Pushing a context also acquires it, and one thread at a time can hold it. It has to be
    // released here before thread_ pushes it.
    g_main_context_pop_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    // Started in the constructor's body, when every member exists, including the mutex and the
    // list declared after thread_.
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }
  ~StandInKglobalaccel() {
    // The quit is sent through the context instead of being called from here. A direct call made
    // before the thread has entered g_main_loop_run would be lost, and join would wait forever; a
    // source stays attached until the loop runs it.
    GSource* quit = g_idle_source_new();
    g_source_set_callback(
        quit,
        [](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_, nullptr);
    g_source_attach(quit, context_);
    g_source_unref(quit);
    // Call uses this object and its connection, so the thread must have ended before either is
    // taken apart.
    thread_.join();
    if (bus_ != nullptr) {
      if (registration_ != 0) g_dbus_connection_unregister_object(bus_, registration_);
      g_dbus_connection_close_sync(bus_, nullptr, nullptr);
      g_object_unref(bus_);
    }
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  StandInKglobalaccel(const StandInKglobalaccel&) = delete;
  StandInKglobalaccel& operator=(const StandInKglobalaccel&) = delete;

  bool ready() const { return named_; }
  // The unregister calls, as "component action".
  std::vector<std::string> unregistered() {
    // Call appends on the serving thread while the test reads on its own, so the caller gets a
    // copy made under the lock.
    std::lock_guard lock(mutex_);
    return unregistered_;
  }

 private:
  static constexpr const char* kInterfaceXml = R"(<node>
  <interface name="org.kde.KGlobalAccel">
    <method name="allActionsForComponent">
      <arg direction="in" type="as"/><arg direction="out" type="aas"/>
    </method>
    <method name="unregister">
      <arg direction="in" type="s"/><arg direction="in" type="s"/><arg direction="out" type="b"/>
    </method>
  </interface>
</node>)";

  // Answers the two methods of kInterfaceXml. GDBus itself rejects a method or argument types the
  // XML doesn't declare, so what gets past the first branch is an unregister with two strings.
  // Each path answers the invocation exactly once.
  static void Call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                   GVariant* params, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<StandInKglobalaccel*>(data);
    if (std::string(method) == "allActionsForComponent") {
      // The empty answer needs its type spelled out as @aas, since an empty array gives the parser
      // nothing to infer it from.
      g_dbus_method_invocation_return_value(
          invocation, self->registered_
                          ? g_variant_new_parsed("([['com.pelta.app', 'show-popup', 'Pelta', "
                                                 "'Open the clipboard history']],)")
                          : g_variant_new_parsed("(@aas [],)"));
      return;
    }
    const gchar* component = nullptr;
    const gchar* action = nullptr;
    // "&s" lends pointers into params without copying; the strings built below are the copies that
    // last.
    g_variant_get(params, "(&s&s)", &component, &action);
    {
      // Recorded before the refusal is decided, so a refused call shows up in unregistered() too.
      std::lock_guard lock(self->mutex_);
      self->unregistered_.push_back(std::string(component) + " " + action);
    }
    if (self->refuse_) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.kde.kglobalaccel.Refused",
                                                 "not now");
      return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", self->registered_));
  }

  // Both settings are fixed before the thread starts, so Call reads them without the lock.
  const bool registered_;
  const bool refuse_;
  GMainContext* context_;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  guint registration_ = 0;
  bool named_ = false;
  std::thread thread_;
  // Guards unregistered_, the one member both threads use while the loop runs.
  std::mutex mutex_;
  std::vector<std::string> unregistered_;
};

TEST_F(ForgetMeTest, KdeShortcutIsRemovedQuietlyWhenAbsentAndAFailureIsReported) {
  struct Case {
    const char* name;
    bool registered;
    bool refuse;
    int status;
    const char* kde_out;  // after the data folder's line
    const char* err;
    bool asked_to_unregister;
  };
  // When the action isn't registered, forget-me must not ask for its removal at all and must say
  // nothing about it. A refusal gives status 1 and names the service's error.
  const Case cases[] = {
      {"registered", true, false, 0, "removed the KDE global shortcut\n", "", true},
      {"not registered", false, false, 0, "", "", false},
      {"refused", true, true, 1, "",
       "pelta-cli: couldn't remove the KDE global shortcut: kglobalaccel refused unregister: "
       "GDBus.Error:org.kde.kglobalaccel.Refused: not now\n",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::PrivateBus bus;
    ASSERT_FALSE(bus.address().empty());
    StandInKglobalaccel kglobalaccel(bus.address(), c.registered, c.refuse);
    ASSERT_TRUE(kglobalaccel.ready());
    // Stored again for each case, because the run before has removed the folder.
    ASSERT_EQ(Cli("add-text", "remember me").status, 0);

    const auto run =
        testing::run_program(Command("forget-me --yes", bus.address()), "", dir_.path());
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, "removed " + data_dir().string() + "\n" + c.kde_out);
    EXPECT_EQ(run.err, c.err);
    // True for the refused case as well: a shortcut that can't be removed doesn't keep the history
    // from going.
    EXPECT_FALSE(fs::exists(data_dir()));
    const std::vector<std::string> asked = kglobalaccel.unregistered();
    EXPECT_EQ(asked, c.asked_to_unregister ? std::vector<std::string>{"com.pelta.app show-popup"}
                                           : std::vector<std::string>{});
  }
}

TEST_F(ForgetMeTest, NoDesktopServicesIsQuiet) {
  // No session bus at all (and no GNOME shortcut in the key file): the
  // files alone, and nothing said about the desktop.
  MakeTraces();
  // MakeTraces writes no key file, and Cli passes no bus address, so neither desktop has anything
  // to offer here.
  const auto run = Cli("forget-me --yes");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "removed " + data_dir().string() + "\nremoved " + autostart_entry().string() + "\n");
}

#endif  // PELTA_CLI_DESKTOP_TRACES

}  // namespace
}  // namespace pelta
