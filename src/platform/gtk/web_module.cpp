// Finding and loading the web shell's shared module.
#include "platform/gtk/web_module.h"

#include <dlfcn.h>

#include <system_error>

namespace pelta::platform::gtk {

// Builds the paths from text alone, without touching the disk. If the relative folder were
// "../lib/pelta", /usr/bin/pelta would give /usr/bin/pelta-web.so, then
// /usr/lib/pelta/pelta-web.so.
std::vector<std::filesystem::path> web_module_candidates(const std::filesystem::path& program) {
  const std::filesystem::path folder = program.parent_path();
  return {folder / kWebModuleName,
          (folder / PELTA_WEB_MODULE_RELATIVE_DIR / kWebModuleName).lexically_normal()};
}

// Only a missing file moves the search on; one that exists but fails to load ends it with that
// error.
Result<std::unique_ptr<WebModule>> WebModule::Load(
    const std::vector<std::filesystem::path>& candidates) {
  for (const std::filesystem::path& path : candidates) {
    std::error_code error;
    // The error_code overload does not throw, so a path that cannot be examined counts as missing.
    if (!std::filesystem::is_regular_file(path, error)) continue;
    // Every symbol is bound now, so a module that does not fit this
    // program fails here rather than at its first call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* reason = dlerror();
      return MakeError("cannot load " + path.string() + ": " + (reason ? reason : "unknown error"));
    }
    auto entry = reinterpret_cast<WebShellEntryPoint>(dlsym(handle, kWebShellEntryPoint));
    if (entry == nullptr) {
      // No WebModule owns the handle yet, so it is closed here.
      dlclose(handle);
      return MakeError(path.string() + " is not Pelta's web module (no " +
                       std::string(kWebShellEntryPoint) + ")");
    }
    return std::unique_ptr<WebModule>(new WebModule(handle, entry));
  }
  std::string looked;
  for (const std::filesystem::path& path : candidates) {
    looked += (looked.empty() ? "" : ", ") + path.string();
  }
  return MakeError("the web module is missing (looked for " + looked + ")");
}

// May unmap the code that the shells' virtual calls run in.
WebModule::~WebModule() { dlclose(handle_); }

// `quit` is passed by address and dies when this call returns, so the entry point must copy or
// move it, not keep the pointer.
std::unique_ptr<WebShell> WebModule::create_shell(UiThread& ui, std::function<void()> quit) {
  return std::unique_ptr<WebShell>(entry_(&ui, &quit));
}

}  // namespace pelta::platform::gtk
