// Thread names through pthread_setname_np, cut to the kernel's limit.
#include "base/thread_name.h"

#include <pthread.h>

#include <algorithm>
#include <string>

namespace pelta::base {

void name_this_thread(std::string_view name) {
#if defined(__linux__)
  const std::string cut(name.substr(0, std::min(name.size(), kThreadNameMax)));
  pthread_setname_np(pthread_self(), cut.c_str());
#else
  (void)name;
#endif
}

}  // namespace pelta::base
