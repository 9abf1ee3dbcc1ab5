// Detectable auto-repeat through the XKB extension.
#include "platform/x11/xkb_auto_repeat.h"

#include <stdlib.h>
#include <xcb/xkb.h>

// Negotiates XKB before anything else, because the server refuses other XKB requests from a client
// that has not done so, then sets the per-client flag; both steps block for a reply.
int pelta_xkb_detectable_auto_repeat(xcb_connection_t* conn) {
  xcb_xkb_use_extension_reply_t* use = xcb_xkb_use_extension_reply(
      conn, xcb_xkb_use_extension(conn, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), NULL);
  const int supported = use != NULL && use->supported;
  free(use);
  if (!supported) return 0;
  const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
  xcb_xkb_per_client_flags_reply_t* flags = xcb_xkb_per_client_flags_reply(
      conn, xcb_xkb_per_client_flags(conn, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), NULL);
  // The reply carries the flags now in force, so a refusal shows as a cleared bit.
  const int granted = flags != NULL && (flags->value & flag) != 0;
  free(flags);
  return granted;
}
