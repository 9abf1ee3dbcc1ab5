// The desktop mix: generated items in the shapes a developer's clipboard
// holds (C header excerpts, licence texts, URLs, shell lines, English prose
// with long words, and about 3 % Chinese), made independently of the
// benchmark's own generator so the search is tuned on more than one
// distribution of words.
#pragma once

#include <cstdint>
#include <string>

namespace pelta::db::bench {

// Deterministic text of one desktop-mix item.
std::string generate_desktop_item(std::uint64_t seed);

}  // namespace pelta::db::bench
