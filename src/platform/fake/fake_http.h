// FakeHttp: canned responses and transport failures per URL; the body is
// delivered to the progress callback in chunks, as a download would be.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/http.h"

namespace pelta::platform {

// Thread-safe. Unknown URLs fail with "couldn't resolve host".
class FakeHttp final : public Http {
 public:
  Result<HttpResponse> get(const HttpRequest& request) override;

  // --- Knobs for tests ---
  // Serves `body` with `status` at `url`; `announce_length` controls whether
  // the progress callback receives a total.
  void Serve(std::string url, int status, std::string body, bool announce_length = true);
  // Requests of `url` fail with `text`.
  void Fail(std::string url, std::string text);
  // Size of the chunks handed to the progress callback.
  void SetChunkSize(std::size_t bytes);
  std::vector<std::string> requests();

 private:
  struct Canned {
    std::optional<std::string> failure;
    int status = 200;
    std::string body;
    bool announce_length = true;
  };
  std::mutex mutex_;
  std::map<std::string, Canned, std::less<>> canned_;
  std::vector<std::string> requests_;
  std::size_t chunk_size_ = 16 * 1024;
};

}  // namespace pelta::platform
