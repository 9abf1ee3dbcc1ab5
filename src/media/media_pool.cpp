// The media worker pool: a fixed set of threads around one request queue.
#include "media/media_pool.h"

#include <system_error>
#include <utility>

#include "base/log.h"

namespace pelta::media {

// Answers media requests on worker threads that share one bounded queue. submit either queues a
// request or answers it with 500 on the caller's thread; work takes requests in arrival order and
// runs serve_media. The mutex guards the queue and the stopping flag, and responders are called
// with it released.
constexpr int kStatusServerError = 500;

MediaResponse overloaded_response() {
  MediaResponse response;
  response.status = kStatusServerError;
  return response;
}

MediaRequestPool::MediaRequestPool(EntryDataReader reader, std::size_t threads,
                                   std::size_t max_waiting)
    : reader_(std::move(reader)), max_waiting_(max_waiting) {
  for (std::size_t i = 0; i < threads; ++i) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error& e) {
      log_line(std::string("media worker not started: ") + e.what());
      break;
    }
  }
}

MediaRequestPool::~MediaRequestPool() { stop(); }

void MediaRequestPool::submit(std::string path, MediaPolicy policy, MediaResponder respond) {
  {
    std::lock_guard lock(mutex_);
    // Without the workers_ test, a request to a pool with no threads would sit unanswered until
    // stop.
    if (!stopping_ && !workers_.empty() && waiting_.size() < max_waiting_) {
      waiting_.push_back(Request{std::move(path), policy, std::move(respond)});
      wake_.notify_one();
      return;
    }
  }
  // Still intact here, because respond is moved from only in the accepted branch.
  respond(overloaded_response());
}

void MediaRequestPool::stop() {
  std::deque<Request> refused;
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    // Taking the queue under the lock gives each request one owner: a worker that already popped
    // it, or this call.
    refused.swap(waiting_);
  }
  wake_.notify_all();
  for (Request& request : refused) request.respond(overloaded_response());
  // A worker busy in serve_media finishes first, so this can block.
  for (std::thread& worker : workers_) worker.join();
}

void MediaRequestPool::work() {
  while (true) {
    Request request;
    {
      std::unique_lock lock(mutex_);
      // The predicate also catches a request or stop signalled before this worker began waiting.
      wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (waiting_.empty()) return;  // stopping
      request = std::move(waiting_.front());
      waiting_.pop_front();
    }
    // Runs unlocked, so workers can be inside reader_ at the same time.
    request.respond(serve_media(request.path, request.policy, reader_));
  }
}

}  // namespace pelta::media
