// Another application copying to the Wayland clipboard, for the backend's
// tests: offers the given MIME types through wlr data-control and serves
// them until another copy replaces them (then exits, once no value it
// writes without end has a reader left).
//
//   clipboard_source [--hold | --stall | --trickle | --stream] MIME::@FILE | MIME::TEXT ...
//   clipboard_source --ask COUNT MIME DONE_FILE
//
// (MIME types hold "=" themselves: "text/plain;charset=utf-8".)
//
// --hold: requests are kept unanswered until SIGUSR1 (a busy owner).
// Owners that never finish a value (the reader's end stays open):
// --stall writes its first bytes and then nothing, --trickle one byte of
// it every 100 ms, --stream the value over and over as fast as it is read.
// --ask: the other side, a reader that asks for the current value COUNT
// times and never reads it, keeping every pipe open; it creates
// DONE_FILE once the compositor has passed every request on, and then
// waits to be stopped.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

enum class Pace { kWhole, kStall, kTrickle, kStream };

constexpr int kTrickleMs = 100;
constexpr std::size_t kStallBytes = 4;

// A value being written without end.
struct Endless {
  std::string value;
  int fd = -1;
  std::size_t at = 0;
};

struct Source {
  std::map<std::string, std::string> data;
  Pace pace = Pace::kWhole;
  std::vector<Endless> endless;
  bool hold = false;
  bool cancelled = false;
  std::vector<std::pair<std::string, int>> held;
  wl_seat* seat = nullptr;
  zwlr_data_control_manager_v1* manager = nullptr;
  zwlr_data_control_offer_v1* selection = nullptr;  // --ask
};

void serve(const Source& s, const std::string& mime, int fd) {
  auto it = s.data.find(mime);
  if (it != s.data.end()) {
    std::size_t done = 0;
    while (done < it->second.size()) {
      const ssize_t n = ::write(fd, it->second.data() + done, it->second.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  ::close(fd);
}

// Writes what `e` may write now; false when its reader went away.
bool write_endless(Pace pace, Endless& e) {
  if (e.value.empty()) return true;
  std::string chunk;
  if (pace == Pace::kTrickle) {
    chunk = e.value[e.at % e.value.size()];
  } else {
    while (chunk.size() < 64 * 1024) chunk += e.value;
  }
  const ssize_t n = ::write(e.fd, chunk.data(), chunk.size());
  if (n < 0) return errno == EAGAIN;
  e.at += static_cast<std::size_t>(n);
  return true;
}

void on_send(void* data, zwlr_data_control_source_v1*, const char* mime, int32_t fd) {
  auto* s = static_cast<Source*>(data);
  if (s->pace != Pace::kWhole) {
    auto it = s->data.find(mime);
    Endless e{it == s->data.end() ? std::string() : it->second, fd, 0};
    if (s->pace == Pace::kStall) {
      [[maybe_unused]] ssize_t n =
          ::write(fd, e.value.data(), std::min(kStallBytes, e.value.size()));
    } else {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    s->endless.push_back(std::move(e));
    return;
  }
  if (s->hold) {
    s->held.emplace_back(mime, fd);
  } else {
    serve(*s, mime, fd);
  }
}

void on_cancelled(void* data, zwlr_data_control_source_v1*) {
  static_cast<Source*>(data)->cancelled = true;
}

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* s = static_cast<Source*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !s->seat) {
    s->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
    s->manager = static_cast<zwlr_data_control_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
  }
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

void on_data_offer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}

void on_selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  static_cast<Source*>(data)->selection = offer;
}

void on_finished(void*, zwlr_data_control_device_v1*) {}

void on_primary_selection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}

// Requests sent between two round trips (the connection's buffer for
// descriptors is small).
constexpr int kRequestsPerRoundTrip = 16;

// --ask: COUNT requests for `mime`, never read.
int ask(wl_display* display, Source& s, int count, const char* mime, const char* done_file) {
  // Every reading end stays open: as many descriptors as the system lets.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  zwlr_data_control_device_v1* device =
      zwlr_data_control_manager_v1_get_data_device(s.manager, s.seat);
  static const zwlr_data_control_device_v1_listener kDevice = {on_data_offer, on_selection,
                                                               on_finished, on_primary_selection};
  zwlr_data_control_device_v1_add_listener(device, &kDevice, &s);
  wl_display_roundtrip(display);
  if (!s.selection) return 1;
  std::vector<int> kept;
  for (int i = 0; i < count; ++i) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return 1;
    zwlr_data_control_offer_v1_receive(s.selection, mime, fds[1]);
    ::close(fds[1]);  // the request carries its own copy
    kept.push_back(fds[0]);
    if ((i + 1) % kRequestsPerRoundTrip == 0 && wl_display_roundtrip(display) < 0) return 1;
  }
  if (wl_display_roundtrip(display) < 0) return 1;
  std::ofstream(done_file) << count << "\n";
  for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
  Source s;
  const bool asking = argc > 1 && std::strcmp(argv[1], "--ask") == 0;
  if (asking && argc != 5) return 2;
  for (int i = 1; i < argc && !asking; ++i) {
    const std::string arg = argv[i];
    if (arg == "--hold") {
      s.hold = true;
      continue;
    }
    if (arg == "--stall" || arg == "--trickle" || arg == "--stream") {
      s.pace = arg == "--stall"     ? Pace::kStall
               : arg == "--trickle" ? Pace::kTrickle
                                    : Pace::kStream;
      continue;
    }
    const auto sep = arg.find("::");
    if (sep == std::string::npos) return 2;
    std::string value = arg.substr(sep + 2);
    if (!value.empty() && value[0] == '@') {
      std::ifstream in(value.substr(1), std::ios::binary);
      value.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    s.data[arg.substr(0, sep)] = value;
  }
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  sigprocmask(SIG_BLOCK, &usr1, nullptr);
  const int sig_fd = signalfd(-1, &usr1, SFD_CLOEXEC);
  signal(SIGPIPE, SIG_IGN);

  wl_display* display = wl_display_connect(nullptr);
  if (!display) return 1;
  static const wl_registry_listener kRegistry = {on_global, on_global_remove};
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistry, &s);
  wl_display_roundtrip(display);
  if (!s.seat || !s.manager) return 1;
  if (asking) return ask(display, s, std::atoi(argv[2]), argv[3], argv[4]);
  zwlr_data_control_device_v1* device =
      zwlr_data_control_manager_v1_get_data_device(s.manager, s.seat);
  zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(s.manager);
  static const zwlr_data_control_source_v1_listener kSource = {on_send, on_cancelled};
  zwlr_data_control_source_v1_add_listener(source, &kSource, &s);
  for (const auto& [mime, value] : s.data) zwlr_data_control_source_v1_offer(source, mime.c_str());
  zwlr_data_control_device_v1_set_selection(device, source);
  wl_display_flush(display);

  while (!s.cancelled || !s.endless.empty()) {
    while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
    wl_display_flush(display);
    std::vector<pollfd> fds = {{wl_display_get_fd(display), POLLIN, 0}, {sig_fd, POLLIN, 0}};
    for (const Endless& e : s.endless) {
      fds.push_back({e.fd, static_cast<short>(s.pace == Pace::kStream ? POLLOUT : 0), 0});
    }
    const bool trickling = s.pace == Pace::kTrickle && !s.endless.empty();
    ::poll(fds.data(), fds.size(), trickling ? kTrickleMs : -1);
    {
      // A reader gone shows in the descriptor.
      for (std::size_t i = 0; i < s.endless.size();) {
        const short revents = fds[2 + i].revents;
        const bool gone = (revents & (POLLERR | POLLHUP)) || ((revents & POLLOUT || trickling) &&
                                                              !write_endless(s.pace, s.endless[i]));
        if (gone) {
          ::close(s.endless[i].fd);
          s.endless.erase(s.endless.begin() + static_cast<std::ptrdiff_t>(i));
          fds.erase(fds.begin() + 2 + static_cast<std::ptrdiff_t>(i));
        } else {
          ++i;
        }
      }
    }
    if (fds[0].revents & POLLIN) {
      if (wl_display_read_events(display) < 0) return 1;
    } else {
      wl_display_cancel_read(display);
    }
    if (fds[1].revents & POLLIN) {
      signalfd_siginfo info;
      [[maybe_unused]] ssize_t n = ::read(sig_fd, &info, sizeof info);
      s.hold = false;
      for (const auto& [mime, fd] : s.held) serve(s, mime, fd);
      s.held.clear();
    }
    if (wl_display_dispatch_pending(display) < 0) return 1;
  }
  wl_display_disconnect(display);
  return 0;
}
