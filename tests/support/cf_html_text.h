// CF_HTML data as an application puts it on the clipboard: the header with
// its four ten-digit offsets (105 bytes), then `body`.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace pelta::testing {

inline std::string cf_html_text(std::size_t start_html, std::size_t end_html,
                                std::size_t start_fragment, std::size_t end_fragment,
                                std::string_view body) {
  char header[256];
  std::snprintf(header, sizeof header,
                "Version:0.9\r\nStartHTML:%010zu\r\nEndHTML:%010zu\r\n"
                "StartFragment:%010zu\r\nEndFragment:%010zu\r\n",
                start_html, end_html, start_fragment, end_fragment);
  return std::string(header) + std::string(body);
}

}  // namespace pelta::testing
