// The web views on a real WebKitGTK under Xvfb: the bridge answers the main
// frame of our page only (never a frame inside it), the main frame never
// leaves our page, the web process runs in its own namespaces, and the GTK
// frame follows the theme.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "media/media_handler.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/ui_thread.h"
#include "platform/gtk/uri_schemes.h"
#include "platform/gtk/web_sandbox.h"
#include "platform/gtk/web_window.h"
#include "private_desktop.h"
#include "session_bus_fixture.h"

// GTK loads fontconfig, whose caches live until the process ends; WebKit
// keeps its process-wide singletons likewise.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libwebkit2gtk-4.1.so\nleak:libjavascriptcoregtk-4.1.so\n";
}

namespace pelta::platform::gtk {
namespace {

using testing::RunUntil;
using testing::StartDesktop;

// The two schemes on a context of the test's own, serving fixed documents
// by path: "pelta-ui" as our page's origin, "pelta" as the media origin.
class TestPages {
 public:
  explicit TestPages(std::map<std::string, std::string> documents)
      : documents_(std::move(documents)), context_(webkit_web_context_new_ephemeral()) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
    for (const char* scheme : {"pelta-ui", "pelta"}) {
      // Secure keeps a "pelta" frame inside the "pelta-ui" page from being treated as mixed
      // content; CORS-enabled lets requests across the two origins be made at all.
      webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
      webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
      // The context keeps `this` as plain user data with no destroy notification, so a TestPages
      // must outlive every window that uses it. The tests declare it before the window, which is
      // therefore destroyed first.
      webkit_web_context_register_uri_scheme(context_, scheme, &TestPages::Serve, this, nullptr);
    }
  }
  ~TestPages() { g_object_unref(context_); }

  WebKitWebContext* context() const { return context_; }
  // Paths asked for so far, as scheme:path.
  const std::vector<std::string>& requests() const { return requests_; }

 private:
  static void Serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<TestPages*>(data);
    const std::string key = std::string(webkit_uri_scheme_request_get_scheme(request)) + ":" +
                            webkit_uri_scheme_request_get_path(request);
    self->requests_.push_back(key);
    auto found = self->documents_.find(key);
    const std::string body = found == self->documents_.end() ? "" : found->second;
    // WebKit may read the stream after this function has returned, so the stream owns a copy of
    // the text and frees it with g_free.
    GInputStream* stream = g_memory_input_stream_new_from_data(
        g_strdup(body.c_str()), static_cast<gssize>(body.size()), g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body.size()),
                                     "text/html");
    // The request holds its own reference to the stream; this drops the creator's.
    g_object_unref(stream);
  }

  std::map<std::string, std::string> documents_;
  WebKitWebContext* context_;
  std::vector<std::string> requests_;
};

// One bridge command, with its arguments as JSON text that the tests compare literally.
struct Received {
  std::string cmd;
  std::string args;
};

// A window on `pages` whose bridge records every command and answers
// "fail" with an error, anything else with {"echo": cmd}.
std::unique_ptr<WebWindow> OpenWindow(TestPages& pages, std::vector<Received>& received,
                                      bool html_preview = true) {
  WebWindowSpec spec{.label = "popup", .title = "test", .width = 400, .height = 300};
  spec.html_preview = html_preview;
  WebWindowCallbacks callbacks;
  // Holds `received` by reference, so the vector must be declared before the window and outlive
  // it.
  callbacks.command = [&received](std::string cmd, std::string args,
                                  std::function<void(CommandReply)> reply) {
    // Recorded before the reply, so a command always precedes whatever the page sends in reaction
    // to its answer.
    received.push_back({cmd, args});
    if (cmd == "fail") {
      reply({false, "Nope."});
    } else {
      // The name goes into the JSON unescaped, which works because the test pages use only letters
      // and hyphens in their commands.
      reply({true, "{\"echo\":\"" + cmd + "\"}"});
    }
  };
  callbacks.event = [](WindowEvent) {};
  callbacks.close = [] {};
  auto window = std::make_unique<WebWindow>(pages.context(), nullptr, spec, std::move(callbacks));
  // Only starts the load. The page's script runs, and its commands arrive, while the caller
  // iterates the main context.
  window->load();
  return window;
}

bool Got(const std::vector<Received>& received, const std::string& cmd) {
  for (const auto& one : received) {
    if (one.cmd == cmd) return true;
  }
  return false;
}

// Returns the first match. A command that never came gives an empty string, which equals none of
// the expected JSON texts.
std::string ArgsOf(const std::vector<Received>& received, const std::string& cmd) {
  for (const auto& one : received) {
    if (one.cmd == cmd) return one.args;
  }
  return "";
}

// The page: calls the bridge (an answer, an error), reports the preview
// switch, and relays what its frame managed.
constexpr const char* kBridgePage = R"(<!doctype html><script>
var h = window.webkit.messageHandlers.pelta;
h.postMessage({cmd: 'main', args: {htmlPreview: window.__pelta.htmlPreview}})
  .then(function (v) { return h.postMessage({cmd: 'answered', args: v}); });
h.postMessage({cmd: 'fail', args: {}}).catch(function (e) {
  h.postMessage({cmd: 'rejected', args: {message: e.message}});
});
window.addEventListener('message', function (e) {
  h.postMessage({cmd: 'frame-said', args: {outcome: String(e.data)}});
});
</script><iframe src="pelta://localhost/html/1"></iframe>)";

// A frame at the media origin that runs scripts and tries both ways in.
constexpr const char* kHostileFrame = R"(<!doctype html><script>
var outcome = [];
try {
  var own = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.pelta;
  if (own) { own.postMessage({cmd: 'from-frame', args: {}}); outcome.push('own:posted'); }
  else outcome.push('own:none');
} catch (e) { outcome.push('own:threw'); }
try {
  parent.webkit.messageHandlers.pelta.postMessage({cmd: 'from-frame-via-parent', args: {}});
  outcome.push('parent:posted');
} catch (e) { outcome.push('parent:threw'); }
parent.postMessage(outcome.join(','), '*');
</script>)";

TEST(WebViewTest, BridgeAnswersTheMainFrameAndRefusesItsFrames) {
  StartDesktop();
  TestPages pages({{"pelta-ui:/index.html", kBridgePage}, {"pelta:/html/1", kHostileFrame}});
  std::vector<Received> received;
  // False differs from OpenWindow()'s default, so the value the page reports must have come
  // through the window's spec.
  auto window = OpenWindow(pages, received, /*html_preview=*/false);
  // The frame posts its outcome after both attempts, so once "frame-said" is here the frame has
  // tried its own handler and its parent's.
  ASSERT_TRUE(RunUntil([&] {
    return Got(received, "answered") && Got(received, "rejected") && Got(received, "frame-said");
  })) << "the page did not finish";

  // The main frame's calls resolve to the answer and reject with the text.
  EXPECT_EQ(ArgsOf(received, "main"), R"({"htmlPreview":false})");
  // The page sends the answer to "main" back as the arguments of "answered", so this shows the
  // reply reaching the script as an object and not as quoted text.
  EXPECT_EQ(ArgsOf(received, "answered"), R"({"echo":"main"})");
  EXPECT_EQ(ArgsOf(received, "rejected"), R"({"message":"Nope."})");
  // The frame ran, found no handler of its own and could not use its
  // parent's; the core heard nothing from it.
  EXPECT_EQ(ArgsOf(received, "frame-said"), R"({"outcome":"own:none,parent:threw"})");
  EXPECT_FALSE(Got(received, "from-frame"));
  EXPECT_FALSE(Got(received, "from-frame-via-parent"));
}

// The leave function is called later from the test. "loaded" is posted after it is defined, so
// receiving that command means the function can be used.
constexpr const char* kLeavingPage = R"(<!doctype html><script>
window.__pelta.leave = function () { location.href = 'pelta://localhost/html/1'; };
window.webkit.messageHandlers.pelta.postMessage({cmd: 'loaded', args: {}});
</script>)";

TEST(WebViewTest, MainFrameNeverLeavesThePage) {
  StartDesktop();
  TestPages pages({{"pelta-ui:/index.html", kLeavingPage}, {"pelta:/html/1", "<p>copied</p>"}});
  std::vector<Received> received;
  auto window = OpenWindow(pages, received);
  // Waiting here keeps the first page load out of the signal handlers connected below.
  ASSERT_TRUE(RunUntil([&] { return Got(received, "loaded"); }));

  bool refused = false;
  bool left = false;
  g_signal_connect(
      window->view(), "load-failed",
      G_CALLBACK(
          +[](WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer flag) -> gboolean {
            // A navigation stopped by a policy decision is reported as this particular error.
            // Other load errors must not count as a refusal.
            if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                                WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
              *static_cast<bool*>(flag) = true;
            }
            // FALSE lets the remaining handlers for the failure run as they would without the
            // test.
            return FALSE;
          }),
      &refused);
  g_signal_connect(window->view(), "load-changed",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitLoadEvent event, gpointer flag) {
                     const char* uri = webkit_web_view_get_uri(view);
                     // The view's address can already name the new target while a load is still
                     // provisional. Only a committed load means the page was really replaced.
                     if (event == WEBKIT_LOAD_COMMITTED && uri != nullptr &&
                         std::string_view(uri).starts_with("pelta://")) {
                       *static_cast<bool*>(flag) = true;
                     }
                   }),
                   &left);
  window->evaluate("window.__pelta.leave()");
  // Either outcome ends the wait, so a navigation that does go through fails at the next check
  // instead of after the full timeout.
  ASSERT_TRUE(RunUntil([&] { return refused || left; })) << "the navigation never settled";
  EXPECT_FALSE(left);
  EXPECT_TRUE(refused);
  EXPECT_STREQ(webkit_web_view_get_uri(window->view()), "pelta-ui://localhost/index.html");

  // The page is still there and still talks to the core.
  window->evaluate("window.webkit.messageHandlers.pelta.postMessage({cmd: 'still-here'})");
  EXPECT_TRUE(RunUntil([&] { return Got(received, "still-here"); }));
  // Both handlers point at local flags that are destroyed before the window is. Left connected, a
  // signal during the window's teardown would write into dead stack memory.
  g_signal_handlers_disconnect_by_data(window->view(), &refused);
  g_signal_handlers_disconnect_by_data(window->view(), &left);
}

// Needs no desktop: the environment values and the probe's result are passed in as arguments, so
// every combination can be tested on any machine.
TEST(WebViewTest, SandboxPlan) {
  const auto ok = [] { return Status{}; };
  const auto fails = []() -> Status { return MakeError("No permissions to create new namespace"); };
  struct Case {
    const char* name;
    const char* switch_value;
    const char* webkit_off;  // WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS
    bool probe_works;
    bool sandbox;
    bool html_preview;
    const char* log_part;
  };
  // The rows fix the precedence. An explicit "off" keeps previews on even without a sandbox, while
  // a sandbox lost for any other reason turns them off. With a failing probe, "off" gives preview
  // true but "no", which counts as unset, gives false. When both variables are set, the program's
  // own switch decides.
  const Case cases[] = {
      {"unset, sandbox starts", nullptr, nullptr, true, true, true, "web sandbox: on"},
      {"unset, sandbox cannot start", nullptr, nullptr, false, false, false, "No permissions"},
      {"off, sandbox cannot start", "off", nullptr, false, false, true, "PELTA_WEB_SANDBOX=off)"},
      {"off, sandbox would start", "off", nullptr, true, false, true, "PELTA_WEB_SANDBOX=off)"},
      {"other value counts as unset", "no", nullptr, false, false, false, "cannot start"},
      // WebKit runs its web processes unsandboxed whatever the context asks.
      {"WebKit's variable 1", nullptr, "1", true, false, false, "THIS_IS_DANGEROUS=1)"},
      {"WebKit's variable, any value", nullptr, "yes", true, false, false, "previews are off"},
      {"WebKit's variable, empty", nullptr, "", true, false, false, "THIS_IS_DANGEROUS=)"},
      {"WebKit's variable 0 keeps the sandbox", nullptr, "0", true, true, true, "web sandbox: on"},
      {"WebKit's variable and our switch", "off", "1", true, false, true, "PELTA_WEB_SANDBOX=off)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WebSandboxPlan plan = c.probe_works
                                    ? plan_web_sandbox(c.switch_value, c.webkit_off, ok)
                                    : plan_web_sandbox(c.switch_value, c.webkit_off, fails);
    EXPECT_EQ(plan.sandbox, c.sandbox);
    EXPECT_EQ(plan.html_preview, c.html_preview);
    EXPECT_NE(plan.log_line.find(c.log_part), std::string::npos) << plan.log_line;
    // Whatever the reason, a log line for a missing sandbox must not also claim that it is on.
    if (!plan.sandbox) {
      EXPECT_EQ(plan.log_line.find("web sandbox: on"), std::string::npos);
    }
  }
}

// The media scheme on a real context, its requests answered at once by the
// handler from a fixed table: what WebKit hands over as the path decides.
class MediaScheme {
 public:
  explicit MediaScheme(media::MediaPolicy policy) : context_(webkit_web_context_new_ephemeral()) {
    // Answers inside the submit call itself, using the policy that arrives with the request, so no
    // other thread or queue takes part.
    source_.set_submit(
        [this](std::string path, media::MediaPolicy asked, MediaResponder respond) {
          respond(media::serve_media(
              path, asked,
              [this](std::int64_t id,
                     std::string_view format) -> Result<std::optional<std::vector<std::uint8_t>>> {
                // Every read that gets past the handler's own checks leaves a trace such as
                // "html/1", which lets a test prove that none happened.
                reads_.push_back(std::string(format) + "/" + std::to_string(id));
                // Only the html format has content. Any other gives a successful result holding no
                // bytes, which differs from a read error.
                if (format != "html") return std::optional<std::vector<std::uint8_t>>();
                const std::string_view page = "<p>copied</p>";
                return std::optional<std::vector<std::uint8_t>>(std::in_place, page.begin(),
                                                                page.end());
              }));
        });
    register_uri_schemes(context_, source_, ui_, policy);
  }
  // Releases the context in the destructor's body, while source_ and ui_, which its scheme
  // handlers were registered with, still exist.
  ~MediaScheme() { g_object_unref(context_); }

  // Loads `uri` in a plain view and returns the status of its answer.
  int StatusOf(const std::string& uri) {
    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_));
    // A new widget has a floating reference, and no container takes it here. Sinking it makes this
    // function the owner until the unref below.
    g_object_ref_sink(view);
    bool done = false;
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                       // WebKit emits the finished event after a failed load as well, so the wait
                       // ends either way.
                       if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                     }),
                     &done);
    webkit_web_view_load_uri(view, uri.c_str());
    // Stays 0 when the load times out or has no response, which matches none of the expected
    // status codes.
    int status = 0;
    if (RunUntil([&] { return done; })) {
      WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
      WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
      if (response) status = static_cast<int>(webkit_uri_response_get_status_code(response));
    }
    // The handler writes to the local `done`, so it is removed before the view is released.
    g_signal_handlers_disconnect_by_data(view, &done);
    g_object_unref(view);
    return status;
  }
  const std::vector<std::string>& reads() const { return reads_; }

 private:
  UiThread ui_;
  MediaSource source_;
  WebKitWebContext* context_;
  std::vector<std::string> reads_;
};

TEST(WebViewTest, WithoutThePreviewEverySpellingOfItsAddressIs404) {
  StartDesktop();
  // Each entry should come out as the preview's address, or close to it, under some way of reading
  // paths: repeated or trailing slashes, dot segments, percent escapes (%68 is "h", %2B is "+"),
  // other case, a query and fragment, or a signed number.
  const char* const spellings[] = {
      "pelta://localhost/html/1",    "pelta://localhost//html/1",
      "pelta://localhost///html/1/", "pelta://localhost/x/../html/1",
      "pelta://localhost/./html/1",  "pelta://localhost/%68tml/1",
      "pelta://localhost/HTML/1",    "pelta://localhost/html/1?x=1#top",
      "pelta://localhost/html/%2B1", "pelta://localhost/html/+1",
  };
  MediaScheme without({.html_preview = false, .stored_images = false});
  for (const char* uri : spellings) EXPECT_EQ(without.StatusOf(uri), 404) << uri;
  // A 404 alone could also come from a failed read. The empty list shows that the content was
  // never asked for.
  EXPECT_TRUE(without.reads().empty());

  // With it, the same addresses reach the preview where the handler reads
  // them as its address.
  MediaScheme with(media::kSandboxedMediaPolicy);
  // Shows that the 404s above come from the policy: with the preview allowed, a doubled slash and
  // x/../ both lead to the document. Upper case does not, so that spelling is 404 under either
  // policy.
  EXPECT_EQ(with.StatusOf("pelta://localhost//html/1"), 200);
  EXPECT_EQ(with.StatusOf("pelta://localhost/x/../html/1"), 200);
  EXPECT_EQ(with.StatusOf("pelta://localhost/HTML/1"), 404);
}

// Parent pid and command name of every process, from /proc.
struct ProcessInfo {
  pid_t parent = 0;
  std::string name;
};
// Takes one snapshot of the process table, keyed by pid. Processes that vanish while it is being
// read are left out, not treated as errors.
std::map<pid_t, ProcessInfo> Processes() {
  std::map<pid_t, ProcessInfo> out;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Only directories named entirely in digits are processes; /proc holds many other entries.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The name sits in parentheses and may itself contain spaces or parentheses, so it runs from
    // the first "(" to the last ")". For "42 (a) b) S 7" the name is "a) b" and the parent is 7.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    // Skips the closing parenthesis and the space after it, leaving the state letter and then the
    // parent's pid.
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    ProcessInfo info;
    rest >> state >> info.parent;
    info.name = line.substr(open + 1, close - open - 1);
    out[std::stoi(name)] = info;
  }
  return out;
}

// A web process started (through any helpers) by this process.
std::optional<pid_t> OurWebProcess() {
  // The whole climb uses this one snapshot, so it cannot mix parent links read at different times.
  const auto all = Processes();
  for (const auto& [pid, info] : all) {
    // The kernel cuts command names to 15 characters, so the 16 letters of WebKitWebProcess lose
    // their last "s".
    if (!info.name.starts_with("WebKitWebProces")) continue;
    // Climbs from parent to parent because sandbox helpers can stand between this process and the
    // web process. Reaching pid 1, or a parent missing from the snapshot, means the candidate
    // belongs to someone else.
    for (pid_t up = info.parent; up > 1;) {
      if (up == ::getpid()) return pid;
      auto found = all.find(up);
      if (found == all.end()) break;
      up = found->second.parent;
    }
  }
  return std::nullopt;
}

// The link's text names the namespace's type and its inode number, so two processes share a
// namespace exactly when the texts are equal. An unreadable link gives an empty string instead of
// throwing.
std::string Namespace(const std::string& pid, const char* kind) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + pid + "/ns/" + kind, error).string();
}

TEST(WebViewTest, WebProcessRunsInItsOwnNamespaces) {
  StartDesktop();
  if (const char* value = std::getenv(kWebSandboxSwitch)) {
    GTEST_SKIP() << kWebSandboxSwitch << "=" << value << " is set: the web sandbox is off here";
  }
  if (webkit_sandbox_turned_off(std::getenv(kWebKitSandboxOffVariable))) {
    GTEST_SKIP() << kWebKitSandboxOffVariable << " is set: the web sandbox is off here";
  }
  // Tries the sandbox on this machine first, because a host that forbids new namespaces says
  // nothing about the program. The test is then skipped with the probe's message.
  if (const Status probed = probe_bubblewrap(); !probed.ok()) {
    GTEST_SKIP() << "the web sandbox cannot start here: " << probed.message();
  }
  UiThread ui;
  // Uses the program's own shell and not TestPages, so the sandbox setting under test is the one
  // the shell makes for itself.
  GtkShell shell(ui, [] {});
  shell.load_popup_page();
  std::optional<pid_t> web;
  // The web process starts in the background, so the process table is read again on each pass. The
  // condition also stores the pid it finds for the checks below.
  ASSERT_TRUE(RunUntil([&] { return (web = OurWebProcess()).has_value(); }))
      << "no web process started";
  const std::string pid = std::to_string(*web);
  // The IPC namespace stays shared: X11 shared memory passes the pixels.
  for (const char* kind : {"pid", "net", "uts"}) {
    const std::string theirs = Namespace(pid, kind);
    // An empty string would differ from this process's namespace and let the comparison below pass
    // without having shown anything.
    ASSERT_FALSE(theirs.empty()) << kind;
    EXPECT_NE(theirs, Namespace("self", kind)) << kind << " namespace is shared";
  }
}

// The shell's page, formatted preview and bridge keep working inside the
// sandbox.
TEST(WebViewTest, PageWorksInsideTheSandbox) {
  StartDesktop();
  if (webkit_sandbox_turned_off(std::getenv(kWebKitSandboxOffVariable))) {
    GTEST_SKIP() << kWebKitSandboxOffVariable << " is set: the web sandbox is off here";
  }
  if (const Status probed = probe_bubblewrap(); !probed.ok()) {
    GTEST_SKIP() << "the web sandbox cannot start here: " << probed.message();
  }
  TestPages pages({{"pelta-ui:/index.html", kBridgePage}, {"pelta:/html/1", kHostileFrame}});
  // Must come before the window is opened: WebKit accepts this setting only while the context has
  // not yet started a web process.
  webkit_web_context_set_sandbox_enabled(pages.context(), TRUE);
  std::vector<Received> received;
  auto window = OpenWindow(pages, received);
  window->show();
  ASSERT_TRUE(RunUntil([&] { return Got(received, "answered") && Got(received, "frame-said"); }))
      << "the sandboxed page did not finish";
  // The same outcome as without the sandbox: the frame's script runs, but neither route to the
  // bridge opens.
  EXPECT_EQ(ArgsOf(received, "frame-said"), R"({"outcome":"own:none,parent:threw"})");
  std::optional<pid_t> web = OurWebProcess();
  ASSERT_TRUE(web.has_value());
  // Confirms that the page that just answered really ran in a separate pid namespace, so its
  // success does not come from an unsandboxed process.
  EXPECT_NE(Namespace(std::to_string(*web), "pid"), Namespace("self", "pid"));
}

TEST(WebViewTest, FrameFollowsTheTheme) {
  StartDesktop();
  UiThread ui;
  GtkShell shell(ui, [] {});
  GtkSettings* settings = gtk_settings_get_default();
  // Reads the setting afresh on each call. It belongs to GTK's default settings object, which the
  // whole process shares.
  const auto prefers_dark = [&] {
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark != FALSE;
  };
  // Must be read before the first theme change, since this is the value that Theme::kSystem has to
  // bring back.
  const bool desktop_choice = prefers_dark();
  // If the desktop already prefers dark, this first wait succeeds without any change. The switch
  // to light and back to dark below then supplies the real transitions.
  shell.set_window_theme(kPopupLabel, Theme::kDark, "#1a1a1a");
  EXPECT_TRUE(RunUntil([&] { return prefers_dark(); }));
  shell.set_window_theme(kPopupLabel, Theme::kLight, "#f6f4f0");
  EXPECT_TRUE(RunUntil([&] { return !prefers_dark(); }));
  shell.set_window_theme(kPopupLabel, Theme::kDark, "#1a1a1a");
  EXPECT_TRUE(RunUntil([&] { return prefers_dark(); }));
  // The colour is still the dark one, yet the preference must return to the desktop's: the theme
  // decides it, not the background.
  shell.set_window_theme(kPopupLabel, Theme::kSystem, "#1a1a1a");
  EXPECT_TRUE(RunUntil([&] { return prefers_dark() == desktop_choice; }));
}

}  // namespace
}  // namespace pelta::platform::gtk
