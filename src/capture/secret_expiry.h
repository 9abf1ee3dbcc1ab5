// The expiry of items recognised as secrets while the program runs: a pass
// that removes the items whose time has come and says when the next one
// is due. The thread "clipboard-monitor" runs it from a timer of its
// listener window set to that time, after every clipboard change (its own
// captures are what create expiring items; a change also catches items
// stored by pelta-cli) and after the machine resumes; the start-up prune
// and the hourly retention pass remove expired items too.
//
// Threading: takes the db lock for the two statements; emits
// "history-changed" after it with no lock held.
#pragma once

#include <chrono>
#include <optional>

#include "state/context.h"

namespace pelta::capture {

// Removes the expired items (secure deletion, then their text is merged out
// of the search indexes and the write-ahead log is truncated) and emits "history-changed" when
// there were any. Returns the time until the next expiry, at least 1 ms, or nothing when no item
// expires. A database failure is logged ("secret expiry failed: …") and
// gives nothing; the next clipboard change or retention pass tries again.
std::optional<std::chrono::milliseconds> run_expiry_pass(app::AppContext& ctx);

}  // namespace pelta::capture
