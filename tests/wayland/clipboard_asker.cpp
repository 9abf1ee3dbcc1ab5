// Another application asking for the clipboard's current value again and
// again and never reading it, for the backend's tests: sends COUNT
// requests for MIME through wlr data-control, keeps every pipe's reading
// end open, creates DONE_FILE once the compositor has passed them all on,
// and then waits to be stopped.
//
//   clipboard_asker COUNT MIME DONE_FILE
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

// Requests sent between two round trips (the connection's buffer for
// descriptors is small).
constexpr int kRequestsPerRoundTrip = 16;

struct Asker {
  wl_seat* seat = nullptr;
  zwlr_data_control_manager_v1* manager = nullptr;
  zwlr_data_control_offer_v1* selection = nullptr;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* a = static_cast<Asker*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && !a->seat) {
    a->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0) {
    a->manager = static_cast<zwlr_data_control_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
  }
}

void on_global_remove(void*, wl_registry*, uint32_t) {}

void on_data_offer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}

void on_selection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
  static_cast<Asker*>(data)->selection = offer;
}

void on_finished(void*, zwlr_data_control_device_v1*) {}

void on_primary_selection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const int count = std::atoi(argv[1]);
  // Every reading end stays open: as many descriptors as the system lets.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  Asker a;
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return 1;
  static const wl_registry_listener kRegistry = {on_global, on_global_remove};
  wl_registry_add_listener(wl_display_get_registry(display), &kRegistry, &a);
  wl_display_roundtrip(display);
  if (!a.seat || !a.manager) return 1;
  zwlr_data_control_device_v1* device =
      zwlr_data_control_manager_v1_get_data_device(a.manager, a.seat);
  static const zwlr_data_control_device_v1_listener kDevice = {on_data_offer, on_selection,
                                                               on_finished, on_primary_selection};
  zwlr_data_control_device_v1_add_listener(device, &kDevice, &a);
  wl_display_roundtrip(display);
  if (!a.selection) return 1;
  std::vector<int> kept;
  for (int i = 0; i < count; ++i) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return 1;
    zwlr_data_control_offer_v1_receive(a.selection, argv[2], fds[1]);
    ::close(fds[1]);  // the request carries its own copy
    kept.push_back(fds[0]);
    if ((i + 1) % kRequestsPerRoundTrip == 0 && wl_display_roundtrip(display) < 0) return 1;
  }
  if (wl_display_roundtrip(display) < 0) return 1;
  std::ofstream(argv[3]) << count << "\n";
  for (;;) ::pause();
}
