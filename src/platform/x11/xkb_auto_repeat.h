// Detectable auto-repeat for one XCB connection. xcb/xkb.h names a struct
// member "explicit", which C++ cannot compile, so the request is made from C.
#pragma once

#include <xcb/xcb.h>

#ifdef __cplusplus
extern "C" {
#endif

// Asks the server to send a held key's repeats to `conn` as presses
// without the release that otherwise comes before each. Returns nonzero
// iff the server has XKB and agreed.
int pelta_xkb_detectable_auto_repeat(xcb_connection_t* conn);

#ifdef __cplusplus
}
#endif
