// The media scheme's requests as the shell hands them to the program: what
// the web process asking may be given (MediaPolicy) and the answer
// (MediaResponse). The program's media module answers them; the shell only
// carries them, so these types are the port between the two.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace pelta::platform {

// What the media scheme may hand the web process that asks, from the shell's
// plan for its web sandbox. The defaults are those for a web process
// without its sandbox.
struct MediaPolicy {
  // Previews of copied web pages are answered; without it every address
  // the handler would read as one is 404.
  bool html_preview = false;
  // Images and thumbnails go out as stored; without it each is decoded and
  // encoded again by our own PNG codec, so the web process never parses the
  // bytes a clipboard owner wrote, and a damaged one is a 500.
  bool stored_images = false;
  bool operator==(const MediaPolicy&) const = default;
};

// The policy for web processes inside their sandbox.
inline constexpr MediaPolicy kSandboxedMediaPolicy{.html_preview = true, .stored_images = true};

struct MediaResponse {
  int status = 404;
  // In order; empty for 404 and 500.
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// Answers one request; runs once, on any thread.
using MediaResponder = std::function<void(MediaResponse)>;

// Queues one media request (its path, "/thumb/42"), answered under
// `policy`.
using MediaSubmit =
    std::function<void(std::string path, MediaPolicy policy, MediaResponder respond)>;

}  // namespace pelta::platform
