// FakeHttp: canned GET responses with chunked progress.
#include "platform/fake/fake_http.h"

#include <algorithm>

namespace pelta::platform {

// Answers a GET from a table of canned results keyed by the exact URL, which Serve() and Fail()
// fill. Every request is logged, even one that then fails. The entry is copied under mutex_ and
// delivered unlocked, so sink and progress callbacks may use this object.
Result<HttpResponse> FakeHttp::get(const HttpRequest& request) {
  const std::string& url = request.url;
  Canned canned;
  std::size_t chunk = 0;
  {
    std::lock_guard lock(mutex_);
    requests_.emplace_back(url);
    auto it = canned_.find(url);
    if (it == canned_.end()) return MakeError("couldn't resolve host");
    canned = it->second;
    // At least 1, since a chunk of 0 would never advance the loop below.
    chunk = std::max<std::size_t>(chunk_size_, 1);
  }
  if (canned.failure) return MakeError(*canned.failure);
  HttpResponse response;
  response.status = canned.status;
  // A status such as 404 is still a successful Result, but its canned body is dropped and no
  // callback runs.
  if (canned.status < 200 || canned.status > 299) return response;
  // A body of exactly max_bytes passes, and 0 means no limit.
  if (request.max_bytes > 0 && canned.body.size() > request.max_bytes) {
    return MakeError("response larger than " + std::to_string(request.max_bytes) + " bytes");
  }
  const std::optional<std::uint64_t> total =
      canned.announce_length ? std::optional<std::uint64_t>(canned.body.size()) : std::nullopt;
  // A 10-byte body in chunks of 4 is delivered as 4, 4 and 2 bytes, with progress 4, 8 and 10. An
  // empty body calls neither callback.
  for (std::size_t at = 0; at < canned.body.size(); at += chunk) {
    const std::size_t n = std::min(chunk, canned.body.size() - at);
    if (request.sink) {
      if (!request.sink(std::string_view(canned.body).substr(at, n))) {
        return MakeError("the receiver refused the data");
      }
    } else {
      response.body.insert(response.body.end(), canned.body.begin() + at,
                           canned.body.begin() + at + n);
    }
    if (request.progress) request.progress(at + n, total);
  }
  return response;
}

void FakeHttp::Serve(std::string url, int status, std::string body, bool announce_length) {
  std::lock_guard lock(mutex_);
  // Replaces whatever Serve() or Fail() stored for this URL before.
  canned_[std::move(url)] = Canned{std::nullopt, status, std::move(body), announce_length};
}

void FakeHttp::Fail(std::string url, std::string text) {
  std::lock_guard lock(mutex_);
  canned_[std::move(url)] = Canned{std::move(text), 0, {}, false};
}

void FakeHttp::SetChunkSize(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  chunk_size_ = bytes;
}

std::vector<std::string> FakeHttp::requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

}  // namespace pelta::platform
