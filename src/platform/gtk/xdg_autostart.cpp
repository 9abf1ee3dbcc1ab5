// Launch at sign-in through the user's XDG autostart folder (or the
// background portal inside a Flatpak sandbox).
#include "platform/gtk/xdg_autostart.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "base/unique_fd.h"
#include "base/xdg_dirs.h"
#include "platform/portal/background_portal.h"
#include "platform/gtk/glib_ptr.h"
#include "platform/gtk/gobject_ptr.h"

namespace pelta::platform::gtk {
namespace {

namespace fs = std::filesystem;

constexpr char kAutostartArgument[] = "--autostart";
constexpr char kEntryGroup[] = "Desktop Entry";
// An entry is a few hundred bytes; anything far larger is not ours to read.
constexpr off_t kMaxEntryBytes = 64 * 1024;
constexpr mode_t kEntryMode = 0644;
constexpr mode_t kNewFolderMode = 0700;
constexpr int kTempNameAttempts = 16;

std::string ErrnoText(int error) {
  return std::error_code(error, std::generic_category()).message();
}

fs::path HomeFolder() { return home_folder().value_or(fs::path(g_get_home_dir())); }

fs::path DefaultConfigHome() { return xdg_config_home().value_or(HomeFolder() / ".config"); }

// One argument of an Exec key: quoted with `"`, `` ` ``, `$` and `\`
// escaped by a backslash, `%` doubled (field codes), and then written as a
// key-file string (backslash, newline, tab and carriage return escaped).
Result<std::string> ExecArgument(const std::string& argument) {
  if (!g_utf8_validate(argument.data(), static_cast<gssize>(argument.size()), nullptr)) {
    return Error{"the program's path is not valid UTF-8"};
  }
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  for (char c : quoted) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\n':
        escaped += "\\n";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          return Error{"the program's path holds a control character"};
        }
        escaped += c;
    }
  }
  return escaped;
}

Result<std::string> EntryText(const fs::path& executable) {
  auto program = ExecArgument(executable.string());
  if (!program.ok()) return program.error();
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=Pelta\n"
         "Comment=Clipboard history\n"
         "Exec=" +
         *program + " " + kAutostartArgument +
         "\n"
         "Icon=com.pelta.app\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

// Creates `folder` and any missing parents, new ones private to the user.
Status MakeFolders(const fs::path& folder) {
  fs::path partial;
  for (const fs::path& part : folder) {
    partial /= part;
    if (::mkdir(partial.c_str(), kNewFolderMode) != 0 && errno != EEXIST) {
      return Error{partial.string() + ": " + ErrnoText(errno)};
    }
  }
  return {};
}

// Reads an entry that is a small regular file (a FIFO or device planted
// under the name is not read).
std::optional<std::string> ReadEntry(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat info {};
  if (!fd.valid() || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
      info.st_size > kMaxEntryBytes) {
    return std::nullopt;
  }
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t got = ::read(fd.get(), text.data() + done, text.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  text.resize(done);
  return text;
}

// True iff `path` is an autostart entry the session will start: it parses,
// and neither Hidden nor the GNOME switch turns it off (desktop settings
// write these keys when the user switches an entry off).
bool EntryStartsAtSignIn(const fs::path& path) {
  auto text = ReadEntry(path);
  if (!text) return false;
  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> keys(g_key_file_new(), &g_key_file_free);
  if (!g_key_file_load_from_data(keys.get(), text->data(), text->size(), G_KEY_FILE_NONE,
                                 nullptr) ||
      !g_key_file_has_group(keys.get(), kEntryGroup)) {
    return false;
  }
  auto flag = [&](const char* key, bool fallback) {
    GErrorPtr error;
    const bool value = g_key_file_get_boolean(keys.get(), kEntryGroup, key, OutError(error));
    return error ? fallback : value;
  };
  return !flag("Hidden", false) && flag("X-GNOME-Autostart-enabled", true);
}

// Writes `text` as `folder`/`name` through a new temporary file renamed over
// the name, so readers see the old or the new entry, and a symbolic link
// planted under the name is replaced rather than followed.
Status WriteEntry(const fs::path& folder, const std::string& name, const std::string& text) {
  if (auto made = MakeFolders(folder); !made.ok()) return made;
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return Error{folder.string() + ": " + ErrnoText(errno)};

  std::string temp_name;
  UniqueFd file;
  for (int attempt = 0; attempt < kTempNameAttempts && !file.valid(); ++attempt) {
    temp_name = "." + name + "." + std::to_string(g_random_int());
    file = UniqueFd(::openat(dir.get(), temp_name.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid() && errno != EEXIST) break;
  }
  if (!file.valid()) return Error{(folder / name).string() + ": " + ErrnoText(errno)};

  auto fail = [&](int error) -> Status {
    ::unlinkat(dir.get(), temp_name.c_str(), 0);
    return Error{(folder / name).string() + ": " + ErrnoText(error)};
  };
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(file.get(), text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return fail(wrote < 0 ? errno : EIO);
    done += static_cast<std::size_t>(wrote);
  }
  if (::fchmod(file.get(), kEntryMode) != 0 || ::fsync(file.get()) != 0) return fail(errno);
  if (::renameat(dir.get(), temp_name.c_str(), dir.get(), name.c_str()) != 0) return fail(errno);
  ::fsync(dir.get());  // the rename is durable once the folder is synced; best effort
  return {};
}

// Removes `folder`/`name` (a link itself, never what it points to). A
// missing entry is success.
Status RemoveEntry(const fs::path& folder, const std::string& name) {
  const fs::path path = folder / name;
  if (::unlink(path.c_str()) != 0 && errno != ENOENT && errno != ENOTDIR) {
    return Error{path.string() + ": " + ErrnoText(errno)};
  }
  return {};
}

class XdgAutostart final : public Autostart {
 public:
  explicit XdgAutostart(XdgAutostartOptions options) : options_(std::move(options)) {}

  bool is_packaged() override {
    const char* app_id = std::getenv("FLATPAK_ID");
    std::error_code error;
    return (app_id != nullptr && app_id[0] != '\0') || fs::exists(options_.flatpak_info, error);
  }

  bool is_enabled() override {
    if (is_packaged()) return EntryStartsAtSignIn(PortalEntryPath());
    return EntryStartsAtSignIn(AutostartFolder() / kAutostartEntryName);
  }

  Status enable() override {
    if (is_packaged()) return portal::RequestBackgroundAutostart(true);
    const fs::path executable =
        options_.executable.empty() ? ExecutablePath() : options_.executable;
    if (executable.empty()) return Error{"couldn't find the program's own path"};
    auto text = EntryText(executable);
    if (!text.ok()) return text.error();
    return WriteEntry(AutostartFolder(), kAutostartEntryName, *text);
  }

  Status disable() override {
    if (is_packaged()) return portal::RequestBackgroundAutostart(false);
    return RemoveEntry(AutostartFolder(), kAutostartEntryName);
  }

  bool legacy_entry_present() override {
    // Only an entry that still starts the older product counts: moving a
    // switched-off one would turn launch at sign-in on against the user.
    return EntryStartsAtSignIn(AutostartFolder() / kLegacyAutostartEntryName);
  }

  Status remove_legacy_entry() override {
    return RemoveEntry(AutostartFolder(), kLegacyAutostartEntryName);
  }

 private:
  fs::path AutostartFolder() const {
    return (options_.config_home.empty() ? DefaultConfigHome() : options_.config_home) /
           "autostart";
  }

  // The entry the portal writes for the sandboxed app, in the host's
  // folder; readable only where the sandbox may see
  // ~/.config/autostart (otherwise launch at sign-in reads as off).
  fs::path PortalEntryPath() const {
    const char* app_id = std::getenv("FLATPAK_ID");
    const std::string id = (app_id != nullptr && app_id[0] != '\0') ? app_id : "com.pelta.app";
    return HomeFolder() / ".config" / "autostart" / (id + ".desktop");
  }

  const XdgAutostartOptions options_;
};

}  // namespace

fs::path ExecutablePath(const fs::path& proc_exe_link) {
  std::error_code error;
  fs::path exe = fs::read_symlink(proc_exe_link, error);
  if (error) return {};
  // After an update replaced the program, the kernel names the old file
  // "PATH (deleted)"; the entry must start the new one at PATH.
  constexpr std::string_view kDeletedSuffix = " (deleted)";
  const std::string text = exe.string();
  if (text.ends_with(kDeletedSuffix) && !fs::exists(exe, error)) {
    exe = text.substr(0, text.size() - kDeletedSuffix.size());
  }
  return exe;
}

std::unique_ptr<Autostart> CreateXdgAutostart(XdgAutostartOptions options) {
  return std::make_unique<XdgAutostart>(std::move(options));
}

}  // namespace pelta::platform::gtk
