// The data-control adapter: opcodes shared by both protocols.
#include "platform/wayland/data_control.h"

#include <wayland-client.h>

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace pelta::platform::wayland {

namespace {

// Request opcodes (the order of the requests in both descriptions).
constexpr std::uint32_t kManagerCreateDataSource = 0;
constexpr std::uint32_t kManagerGetDataDevice = 1;
constexpr std::uint32_t kManagerDestroy = 2;
// Opcodes count from 0 within each interface, so the equal values here do not clash: the proxy a
// request is sent on decides its meaning.
constexpr std::uint32_t kDeviceSetSelection = 0;
constexpr std::uint32_t kSourceOffer = 0;
constexpr std::uint32_t kOfferReceive = 0;
constexpr std::uint32_t kObjectDestroy = 1;  // device, source and offer

// The listener tables must match the generated ones in size.
static_assert(sizeof(DeviceListener) == sizeof(zwlr_data_control_device_v1_listener));
// Each member is one function pointer, so equal sizes mean equal numbers of events. The order of
// the members is not checked by this and must be kept by hand.
static_assert(sizeof(DeviceListener) == sizeof(ext_data_control_device_v1_listener));
static_assert(sizeof(SourceListener) == sizeof(zwlr_data_control_source_v1_listener));
static_assert(sizeof(OfferListener) == sizeof(ext_data_control_offer_v1_listener));

const DataControlProtocol kExt = {"ext_data_control_v1",
                                  &ext_data_control_manager_v1_interface,
                                  &ext_data_control_device_v1_interface,
                                  &ext_data_control_source_v1_interface,
                                  &ext_data_control_offer_v1_interface,
                                  1};
// Version 2 is where the wlr protocol gains the primary_selection event; the ext protocol has it
// from version 1.
const DataControlProtocol kWlr = {"zwlr_data_control_v1",
                                  &zwlr_data_control_manager_v1_interface,
                                  &zwlr_data_control_device_v1_interface,
                                  &zwlr_data_control_source_v1_interface,
                                  &zwlr_data_control_offer_v1_interface,
                                  2};

using Listener = void (**)(void);

}  // namespace

// The result points at a constant that lives as long as the program, so it may be kept and must
// not be freed.
const DataControlProtocol* pick_data_control(const WaylandConnection& conn) {
  if (conn.has(kExt.manager->name)) return &kExt;
  if (conn.has(kWlr.manager->name)) return &kWlr;
  return nullptr;
}

// The null argument holds the place of the new object's id, which libwayland fills in. The new
// proxy takes the manager's version.
wl_proxy* create_data_source(const DataControlProtocol& protocol, wl_proxy* manager) {
  return wl_proxy_marshal_flags(manager, kManagerCreateDataSource, protocol.source,
                                wl_proxy_get_version(manager), 0, nullptr);
}

// The arguments are variadic and unchecked by the compiler, so the id's placeholder must stay
// before the seat, as in the protocol.
wl_proxy* get_data_device(const DataControlProtocol& protocol, wl_proxy* manager, wl_proxy* seat) {
  return wl_proxy_marshal_flags(manager, kManagerGetDataDevice, protocol.device,
                                wl_proxy_get_version(manager), 0, nullptr, seat);
}

// No interface is passed because no object is created. Offer all types before the source becomes
// the selection; a later offer is a protocol error.
void source_offer(wl_proxy* source, const char* mime_type) {
  wl_proxy_marshal_flags(source, kSourceOffer, nullptr, wl_proxy_get_version(source), 0, mime_type);
}

// A null source clears the selection. A source can be set only once, so each new selection needs a
// new one.
void device_set_selection(wl_proxy* device, wl_proxy* source) {
  wl_proxy_marshal_flags(device, kDeviceSetSelection, nullptr, wl_proxy_get_version(device), 0,
                         source);
}

// libwayland sends a duplicate of `fd`; the caller still owns its copy and must close it, or a
// reader of the pipe never sees the end.
void offer_receive(wl_proxy* offer, const char* mime_type, int fd) {
  wl_proxy_marshal_flags(offer, kOfferReceive, nullptr, wl_proxy_get_version(offer), 0, mime_type,
                         fd);
}

// The flag frees the proxy along with the request, so `manager` must not be used afterwards.
void destroy_manager(wl_proxy* manager) {
  wl_proxy_marshal_flags(manager, kManagerDestroy, nullptr, wl_proxy_get_version(manager),
                         WL_MARSHAL_FLAG_DESTROY);
}

// Not for a manager: there opcode 1 is get_data_device, not the destructor.
void destroy_object(wl_proxy* object) {
  wl_proxy_marshal_flags(object, kObjectDestroy, nullptr, wl_proxy_get_version(object),
                         WL_MARSHAL_FLAG_DESTROY);
}

// libwayland keeps the pointer rather than a copy, so the table must outlive the proxy. It picks
// the handler by event number, so member order matters.
void add_device_listener(wl_proxy* device, const DeviceListener* listener, void* data) {
  wl_proxy_add_listener(device, reinterpret_cast<Listener>(const_cast<DeviceListener*>(listener)),
                        data);
}

void add_source_listener(wl_proxy* source, const SourceListener* listener, void* data) {
  wl_proxy_add_listener(source, reinterpret_cast<Listener>(const_cast<SourceListener*>(listener)),
                        data);
}

// The compositor sends an offer's types right after data_offer, so set this listener inside that
// handler.
void add_offer_listener(wl_proxy* offer, const OfferListener* listener, void* data) {
  wl_proxy_add_listener(offer, reinterpret_cast<Listener>(const_cast<OfferListener*>(listener)),
                        data);
}

}  // namespace pelta::platform::wayland
