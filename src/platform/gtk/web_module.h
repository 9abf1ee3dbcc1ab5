// WebModule: the web shell's shared module (WebKit and the pages), loaded
// at run time so the program starts without mapping WebKit. Found beside
// the program in the build tree, or in the installed library folder.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "base/result.h"
#include "platform/gtk/web_shell.h"

namespace pelta::platform::gtk {

// The module's file name.
inline constexpr const char* kWebModuleName = "pelta-web.so";

// Where the module is looked for, first first: beside the program `program`
// (a build tree) and in the library folder of the installation it belongs to.
std::vector<std::filesystem::path> web_module_candidates(const std::filesystem::path& program);

// The loaded module. The shells it made must be gone before it is closed.
class WebModule {
 public:
  // Loads the first of `candidates` that exists. Fails with one line
  // naming what was missing or what the loader said.
  static Result<std::unique_ptr<WebModule>> Load(
      const std::vector<std::filesystem::path>& candidates);
  ~WebModule();
  WebModule(const WebModule&) = delete;
  WebModule& operator=(const WebModule&) = delete;

  // Builds the shell on the UI thread `ui`.
  std::unique_ptr<WebShell> create_shell(UiThread& ui, std::function<void()> quit);

 private:
  WebModule(void* handle, WebShellEntryPoint entry) : handle_(handle), entry_(entry) {}
  void* handle_;
  WebShellEntryPoint entry_;
};

}  // namespace pelta::platform::gtk
