// The re-offer after the copying application exited: on X11 a copy lives in
// the application that made it, so closing that application empties the
// clipboard. When the lost contents were stored in the history, the stored
// item (text with its rich forms, or the image) is put back on the
// clipboard, owned by the listener window so it is not captured again.
// Copies that were never stored (private, excluded, paused, secrets skipped)
// and secrets whose time has come stay gone.
//
// Threading: runs on the listener thread (it reads the recorded change the
// capture handler remembered there); takes the db lock only to load.
#pragma once

#include <cstdint>

#include "state/context.h"

namespace pelta::paste {

// Re-offers the recorded item when `lost_sequence` is the change last
// stored and the item has not expired. Failures are logged; nothing else
// happens.
void reoffer_lost_copy(app::AppContext& ctx, std::uint32_t lost_sequence);

}  // namespace pelta::paste
