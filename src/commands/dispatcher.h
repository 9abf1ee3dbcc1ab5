// Dispatcher: command name → handler. Arguments are decoded and checked on
// the caller's thread; the handler then runs as one task on the worker pool
// and answers exactly once.
//
// Threading: add() before the first dispatch(); dispatch() and call() from
// any thread afterwards.
#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "commands/arguments.h"
#include "platform/shell.h"
#include "state/context.h"

namespace asio {
class thread_pool;
}

namespace pelta::commands {

using Json = nlohmann::ordered_json;
using Handler = std::function<Result<nlohmann::ordered_json>(app::AppContext&, const Args&)>;

struct Command {
  std::string name;
  std::vector<ArgSpec> args;
  Handler handler;
};

class Dispatcher {
 public:
  // `pool` runs the handlers; it must outlive every dispatch.
  Dispatcher(app::AppContext& ctx, asio::thread_pool& pool) : ctx_(ctx), pool_(pool) {}

  // Adds `command`. A name added before ends the program (a fault of the
  // command table, which is fixed at build time).
  void add(Command command);
  bool has(std::string_view name) const { return commands_.contains(std::string(name)); }

  // Checks the call and posts its handler to the pool; `reply` gets the JSON
  // result or the error text. A rejected call never reaches the handler.
  void dispatch(std::string_view name, std::string_view args_json,
                std::function<void(platform::CommandReply)> reply);

  // Runs a call on the calling thread (pelta-cli and tests).
  Result<nlohmann::ordered_json> call(std::string_view name, std::string_view args_json);

 private:
  Result<std::pair<const Command*, Args>> prepare(std::string_view name,
                                                  std::string_view args_json) const;
  Result<nlohmann::ordered_json> run_handler(const Command& command, const Args& args);

  app::AppContext& ctx_;
  asio::thread_pool& pool_;
  std::map<std::string, Command, std::less<>> commands_;
};

// Turns a handler's answer into the bridge's reply.
platform::CommandReply to_reply(const Result<nlohmann::ordered_json>& result);

}  // namespace pelta::commands
