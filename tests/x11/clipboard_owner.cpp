// clipboard_owner: a test program (plain Xlib, no toolkit) that takes the
// CLIPBOARD selection with chosen targets and serves them the way ordinary
// applications do, INCR included, until another client takes it over.
//
//   clipboard_owner [--silent | --hold | --hold-data] [--trickle] [--log FILE] TARGET=VALUE ...
//     TARGET may hold one MIME parameter (text/plain;charset=utf-8=VALUE).
//     VALUE is literal text, @FILE for a file's bytes, or #N for N bytes
//     of a repeating pattern ("0123456789abcdef...").
//     --silent   never answers a request (a hung owner)
//     --hold     ignores requests until SIGUSR1, then serves (a busy owner)
//     --hold-data  answers TARGETS, but ignores requests for data until
//                SIGUSR1 (an owner that hangs after offering)
//     --trickle  serves every value by INCR in 16-byte chunks, one per
//                300 ms, and goes on after losing the selection (a slow
//                owner that keeps an old transfer alive)
//     --log FILE appends the name of every requested target, one a line
//     --late     answers each request 400 ms late, then appends "answered"
//                to the --log file
//     --incr-size N  announces N as the size of every INCR transfer (the
//                announcement is only a lower bound)
//     --junk-targets N  lists N made-up targets after its own in TARGETS
//     --wm-pid N writes N as the owner window's _NET_WM_PID (a client that
//                claims to be another process)
//
// Exits 0 when the selection is lost (once its transfers are done with
// --trickle), on SIGTERM, and 2 on bad usage.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kChunk = 128 * 1024;
constexpr std::size_t kTrickleChunk = 16;
constexpr std::chrono::milliseconds kTricklePeriod{300};
volatile sig_atomic_t g_released = 0;
volatile sig_atomic_t g_stop = 0;

struct Transfer {
  Window requestor;
  Atom property;
  Atom type;
  const std::string* data;
  std::size_t offset;
  std::chrono::steady_clock::time_point due;  // --trickle: next chunk not before
  bool waiting;                               // the requestor deleted the last chunk
};

std::string value_of(const std::string& spec) {
  if (!spec.empty() && spec[0] == '@') {
    std::ifstream in(spec.substr(1), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  if (!spec.empty() && spec[0] == '#') {
    const std::size_t n = std::stoull(spec.substr(1));
    std::string out(n, '\0');
    for (std::size_t i = 0; i < n; ++i) out[i] = "0123456789abcdef"[i % 16];
    return out;
  }
  return spec;
}

// Where TARGET ends in TARGET=VALUE: the first '=', after the one of a
// MIME parameter ("text/plain;charset=utf-8=text").
std::size_t value_separator(const std::string& arg) {
  const std::size_t semicolon = arg.find(';');
  std::size_t from = 0;
  if (semicolon != std::string::npos && semicolon < arg.find('=')) {
    from = arg.find('=', semicolon);
    if (from == std::string::npos) return from;
    ++from;
  }
  return arg.find('=', from);
}

}  // namespace

int main(int argc, char** argv) {
  bool silent = false;
  bool hold = false;
  bool hold_data = false;
  bool trickle = false;
  bool late = false;
  long incr_size = -1;
  int junk_targets = 0;
  std::FILE* log = nullptr;
  long claimed_pid = -1;
  std::vector<std::pair<std::string, std::string>> offer;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--silent") {
      silent = true;
    } else if (arg == "--hold") {
      hold = true;
    } else if (arg == "--hold-data") {
      hold_data = true;
    } else if (arg == "--late") {
      late = true;
    } else if (arg == "--trickle") {
      trickle = true;
    } else if (arg == "--incr-size" && i + 1 < argc) {
      incr_size = std::stol(argv[++i]);
    } else if (arg == "--junk-targets" && i + 1 < argc) {
      junk_targets = std::stoi(argv[++i]);
    } else if (arg == "--wm-pid" && i + 1 < argc) {
      claimed_pid = std::stol(argv[++i]);
    } else if (arg == "--log" && i + 1 < argc) {
      log = std::fopen(argv[++i], "a");
      if (log == nullptr) return 2;
    } else if (auto eq = value_separator(arg); eq != std::string::npos) {
      offer.emplace_back(arg.substr(0, eq), value_of(arg.substr(eq + 1)));
    } else {
      std::fprintf(
          stderr,
          "usage: clipboard_owner [--silent|--hold|--hold-data] [--trickle] [--late] [--log FILE] "
          "[--incr-size N] [--junk-targets N] [--wm-pid N] TARGET=VALUE...\n");
      return 2;
    }
  }
  signal(SIGUSR1, [](int) { g_released = 1; });
  signal(SIGTERM, [](int) { g_stop = 1; });

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  const Window window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(display, window, PropertyChangeMask);
  if (claimed_pid >= 0) {
    const long value = claimed_pid;  // format 32 properties are longs in Xlib
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&value), 1);
  }
  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom targets_atom = XInternAtom(display, "TARGETS", False);
  const Atom incr = XInternAtom(display, "INCR", False);
  std::map<Atom, const std::string*> values;
  for (const auto& [target, value] : offer)
    values[XInternAtom(display, target.c_str(), False)] = &value;
  std::vector<Atom> junk(static_cast<std::size_t>(junk_targets));
  if (junk_targets > 0) {
    std::vector<std::string> names;
    for (int i = 0; i < junk_targets; ++i) names.push_back("junk-target-" + std::to_string(i));
    std::vector<char*> pointers;
    for (std::string& name : names) pointers.push_back(name.data());
    XInternAtoms(display, pointers.data(), junk_targets, False, junk.data());
  }

  // A timestamp for the ownership: a zero-length property append.
  XChangeProperty(display, window, XA_PRIMARY, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  do XNextEvent(display, &event);
  while (event.type != PropertyNotify);
  XSetSelectionOwner(display, clipboard, window, event.xproperty.time);
  if (XGetSelectionOwner(display, clipboard) != window) return 1;
  XFlush(display);

  std::vector<Transfer> transfers;
  bool lost = false;
  // Writes the next chunk of `t`; false once the closing empty chunk went.
  auto send_chunk = [&](Transfer& t) {
    const std::size_t n = std::min(trickle ? kTrickleChunk : kChunk, t.data->size() - t.offset);
    XChangeProperty(display, t.requestor, t.property, t.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(t.data->data() + t.offset),
                    static_cast<int>(n));
    t.offset += n;
    t.waiting = false;
    XFlush(display);
    return n != 0;
  };
  for (;;) {
    if (g_stop || (lost && transfers.empty())) break;
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(transfers,
                  [&](Transfer& t) { return t.waiting && now >= t.due && !send_chunk(t); });
    if (!XPending(display)) {
      pollfd pfd{ConnectionNumber(display), POLLIN, 0};
      poll(&pfd, 1, trickle ? 20 : 100);
      continue;
    }
    XNextEvent(display, &event);
    if (event.type == SelectionClear) {
      lost = true;
      if (!trickle) break;
      continue;
    }
    if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
      for (Transfer& t : transfers) {
        if (t.requestor != event.xproperty.window || t.property != event.xproperty.atom) continue;
        t.waiting = true;
        t.due = std::chrono::steady_clock::now() +
                (trickle ? kTricklePeriod : decltype(kTricklePeriod){});
        break;
      }
      continue;
    }
    if (event.type != SelectionRequest) continue;
    if (silent || (hold && !g_released) || lost) continue;
    const XSelectionRequestEvent& request = event.xselectionrequest;
    if (hold_data && !g_released && request.target != targets_atom) continue;
    if (log != nullptr) {
      char* name = XGetAtomName(display, request.target);
      std::fprintf(log, "%s\n", name != nullptr ? name : "?");
      std::fflush(log);
      XFree(name);
    }
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    reply.property = None;
    const Atom property = request.property == None ? request.target : request.property;
    if (request.target == targets_atom) {
      std::vector<Atom> list = {targets_atom};
      for (const auto& [atom, value] : values) list.push_back(atom);
      list.insert(list.end(), junk.begin(), junk.end());
      XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(list.data()),
                      static_cast<int>(list.size()));
      reply.property = property;
    } else if (auto it = values.find(request.target); it != values.end()) {
      const std::string& data = *it->second;
      if (trickle || data.size() > kChunk) {
        XSelectInput(display, request.requestor, PropertyChangeMask);
        long size = incr_size >= 0 ? incr_size : static_cast<long>(data.size());
        XChangeProperty(display, request.requestor, property, incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        transfers.push_back({request.requestor, property, request.target, &data, 0, {}, false});
      } else {
        XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<int>(data.size()));
      }
      reply.property = property;
    }
    if (late) poll(nullptr, 0, 400);
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
    if (late && log != nullptr) {
      std::fprintf(log, "answered\n");
      std::fflush(log);
    }
  }
  XCloseDisplay(display);
  return 0;
}
