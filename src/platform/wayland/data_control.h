// The data-control protocols as one adapter: ext_data_control_v1 and
// zwlr_data_control_v1 have the same messages in the same order with the
// same arguments, so one set of requests and listeners speaks both; only
// the interfaces (chosen from the compositor's globals) differ.
#pragma once

#include <cstdint>

#include "platform/wayland/wayland_connection.h"

namespace pelta::platform::wayland {

struct DataControlProtocol {
  const char* name;
  const wl_interface* manager;
  const wl_interface* device;
  const wl_interface* source;
  const wl_interface* offer;
  std::uint32_t max_version;
};

// ext_data_control_v1 when the compositor offers it, else
// zwlr_data_control_v1, else nullptr.
const DataControlProtocol* pick_data_control(const WaylandConnection& conn);

// Requests.
wl_proxy* create_data_source(const DataControlProtocol& protocol, wl_proxy* manager);
wl_proxy* get_data_device(const DataControlProtocol& protocol, wl_proxy* manager, wl_proxy* seat);
void source_offer(wl_proxy* source, const char* mime_type);
void device_set_selection(wl_proxy* device, wl_proxy* source);  // source may be null
void offer_receive(wl_proxy* offer, const char* mime_type, int fd);
void destroy_manager(wl_proxy* manager);
// Device, source and offer share the destructor's opcode.
void destroy_object(wl_proxy* object);

// Events, laid out as the generated listener structs of both protocols.
struct DeviceListener {
  void (*data_offer)(void* data, wl_proxy* device, wl_proxy* offer);
  void (*selection)(void* data, wl_proxy* device, wl_proxy* offer);
  void (*finished)(void* data, wl_proxy* device);
  void (*primary_selection)(void* data, wl_proxy* device, wl_proxy* offer);
};
struct SourceListener {
  void (*send)(void* data, wl_proxy* source, const char* mime_type, std::int32_t fd);
  void (*cancelled)(void* data, wl_proxy* source);
};
struct OfferListener {
  void (*offer)(void* data, wl_proxy* offer, const char* mime_type);
};

void add_device_listener(wl_proxy* device, const DeviceListener* listener, void* data);
void add_source_listener(wl_proxy* source, const SourceListener* listener, void* data);
void add_offer_listener(wl_proxy* offer, const OfferListener* listener, void* data);

}  // namespace pelta::platform::wayland
