// SwayIpc: the i3-style framing ("i3-ipc", length, type, JSON payload).
#include "platform/sway/sway_ipc.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

#include "base/unique_fd.h"
#include "platform/key_symbols.h"

namespace pelta::platform::sway {

namespace {

// Carries out each command and tree read as one request and one reply over a Unix stream socket,
// with a new connection per call. run_command() and windows() both go through request(), which
// frames the message, checks the reply's magic and length and returns the raw JSON. run_command()
// then looks for the first failed outcome, while windows() lets collect() flatten the tree. The
// only state calls share is the count of tree reads. The two functions at the end only build or
// check text for a command and never touch the socket.
constexpr std::string_view kMagic = "i3-ipc";
constexpr std::uint32_t kRunCommand = 0;
constexpr std::uint32_t kGetTree = 4;
// The largest reply read (a tree of many windows stays far below).
constexpr std::uint32_t kMaxReplyBytes = 16u << 20;

// send() may take only part of the bytes, so the loop goes on from `done`. MSG_NOSIGNAL turns a
// closed peer into a false result instead of a SIGPIPE that could end the process.
bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// End of stream before `size` bytes is a failure, so a cut-off reply never passes as a whole one.
// A size of 0 succeeds without reading.
bool read_all(int fd, char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::recv(fd, out + done, size - done, 0);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Walks depth first, parent before children. A node without an unsigned pid adds no window, but
// its children are still visited.
void collect(const nlohmann::json& node, std::vector<SwayWindow>& out) {
  if (node.contains("pid") && node["pid"].is_number_unsigned()) {
    SwayWindow w;
    w.pid = node["pid"].get<std::uint32_t>();
    // A null app_id fails the string test and falls through to the X11 class; with neither, app_id
    // stays empty.
    if (node.contains("app_id") && node["app_id"].is_string()) {
      w.app_id = node["app_id"].get<std::string>();
    } else if (node.contains("window_properties") && node["window_properties"].is_object() &&
               node["window_properties"].value("class", nlohmann::json()).is_string()) {
      w.app_id = node["window_properties"]["class"].get<std::string>();
    }
    if (node.contains("name") && node["name"].is_string())
      w.title = node["name"].get<std::string>();
    w.focused = node.value("focused", false);
    out.push_back(std::move(w));
  }
  for (const char* key : {"nodes", "floating_nodes"}) {
    if (!node.contains(key) || !node[key].is_array()) continue;
    for (const auto& child : node[key]) collect(child, out);
  }
}

}  // namespace

std::optional<SwayIpc> SwayIpc::FromEnvironment() {
  const char* path = std::getenv("SWAYSOCK");
  // Set but empty counts as unset. No connection is tried here, so a result does not prove that
  // sway answers.
  if (!path || !*path) return std::nullopt;
  return SwayIpc(path);
}

Result<std::string> SwayIpc::request(std::uint32_t type, const std::string& payload) const {
  UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path needs room for its terminating NUL: with the 108 bytes Linux gives sun_path, 107
  // characters fit and 108 are refused.
  if (!sock.valid() || socket_path_.size() >= sizeof addr.sun_path) {
    return MakeError("cannot reach sway's IPC socket");
  }
  std::memcpy(addr.sun_path, socket_path_.c_str(), socket_path_.size() + 1);
  if (::connect(sock.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    return MakeError("cannot reach sway's IPC socket " + socket_path_);
  }
  std::string message(kMagic);
  // Length, then type, in the machine's own byte order. A 3-byte payload makes a message of 6 + 8
  // + 3 = 17 bytes.
  const std::array<std::uint32_t, 2> header = {static_cast<std::uint32_t>(payload.size()), type};
  message.append(reinterpret_cast<const char*>(header.data()), sizeof header);
  message += payload;
  if (!write_all(sock.get(), message)) return MakeError("sway's IPC socket closed");
  std::array<char, kMagic.size() + 8> reply_header{};
  if (!read_all(sock.get(), reply_header.data(), reply_header.size()) ||
      std::string_view(reply_header.data(), kMagic.size()) != kMagic) {
    return MakeError("sway's IPC socket closed");
  }
  std::uint32_t length = 0;
  // The length starts at byte 6, which is not aligned for a 32-bit read, hence the copy.
  std::memcpy(&length, reply_header.data() + kMagic.size(), sizeof length);
  // Checked before the reply is allocated, so a wild length cannot claim the memory.
  if (length > kMaxReplyBytes) return MakeError("sway's IPC reply is too large");
  std::string reply(length, '\0');
  if (!read_all(sock.get(), reply.data(), length)) return MakeError("sway's IPC socket closed");
  return reply;
}

Status SwayIpc::run_command(const std::string& command) const {
  auto reply = request(kRunCommand, command);
  if (!reply.ok()) return reply.error();
  // With exceptions off, malformed text gives a discarded value, which fails the array test below.
  const auto json = nlohmann::json::parse(*reply, nullptr, false);
  if (!json.is_array() || json.empty()) return MakeError("sway gave no answer");
  // One string may hold several commands, each with its own outcome. An error does not undo the
  // commands that succeeded before it.
  for (const auto& outcome : json) {
    if (outcome.value("success", false)) continue;
    const auto reason = outcome.value("error", nlohmann::json("sway refused the command"));
    return MakeError(reason.is_string() ? reason.get<std::string>() : "sway refused the command");
  }
  return {};
}

Result<std::vector<SwayWindow>> SwayIpc::windows() const {
  // Counted before the request, so failed reads count too.
  tree_reads_->fetch_add(1);
  auto reply = request(kGetTree, "");
  if (!reply.ok()) return reply.error();
  const auto json = nlohmann::json::parse(*reply, nullptr, false);
  if (json.is_discarded()) return MakeError("sway's window tree is not JSON");
  std::vector<SwayWindow> out;
  collect(json, out);
  return out;
}

std::optional<std::string> sway_key_combo(const Accelerator& accelerator) {
  const std::optional<std::string> name = keysym_name_of(accelerator.key);
  if (!name) return std::nullopt;
  const std::string& key = *name;
  // The modifiers are added in a fixed order, so equal accelerators give equal text: Shift and
  // Super with v become "Mod4+Shift+v".
  std::string combo;
  if (accelerator.modifiers & kModSuper) combo += "Mod4+";
  if (accelerator.modifiers & kModControl) combo += "Ctrl+";
  if (accelerator.modifiers & kModAlt) combo += "Mod1+";
  if (accelerator.modifiers & kModShift) combo += "Shift+";
  return combo + key;
}

std::optional<std::string> sway_safe_word(const std::string& word) {
  if (word.empty()) return std::nullopt;
  for (const char c : word) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '/' || c == '.' || c == '_' || c == '+' || c == '-';
    if (!ok) return std::nullopt;
  }
  return word;
}

}  // namespace pelta::platform::sway
