// Generator of the desktop mix: each item is one kind of text, built from
// word lists and templates with its own random stream.
#include "desktop_mix.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

namespace pelta::db::bench {
namespace {

using Random = std::mt19937_64;
using Words = std::vector<std::string_view>;

// Percent of items of each kind, in the order of `generate_desktop_item`.
constexpr int kHeaderPercent = 25;
constexpr int kLicencePercent = 10;
constexpr int kUrlPercent = 15;
constexpr int kShellPercent = 20;
// The five shares add up to 73, which leaves 27 percent for prose. Raising one of them lowers the
// prose share, and their sum must stay at or below 100.
constexpr int kChinesePercent = 3;  // the rest is prose

// Heads and tails are drawn independently, so 28 heads and 18 tails give 504 possible names. They
// recur often across items, as names do in real code.
const Words kIdentifierHeads = {"buf",  "str",   "len",   "ctx",   "fd",   "dev",    "pkt",
                                "node", "list",  "hash",  "sock",  "file", "path",   "mem",
                                "io",   "net",   "cfg",   "sig",   "proc", "thread", "lock",
                                "page", "inode", "queue", "timer", "rb",   "map",    "vec"};
const Words kIdentifierTails = {"_init",  "_free",  "_len",  "_size",  "_t",    "_get",
                                "_set",   "_alloc", "_open", "_close", "_read", "_write",
                                "_count", "_flags", "_max",  "_ptr",   "_next", ""};
// Names come without ".h", which header() appends.
const Words kHeaders = {"stdio",    "stdlib",  "string",   "stdint",     "stddef",
                        "errno",    "unistd",  "fcntl",    "signal",     "limits",
                        "assert",   "time",    "ctype",    "math",       "sys/types",
                        "sys/stat", "pthread", "stdbool",  "sys/socket", "netinet/in",
                        "stdarg",   "locale",  "sys/mman", "sys/ioctl",  "dirent"};
const Words kTypes = {"int",    "unsigned int", "long",    "size_t",  "char *", "const char *",
                      "void *", "uint32_t",     "uint8_t", "int64_t", "bool",   "double"};

// Each entry becomes one line of output, however long. Adjacent literals are joined by the
// compiler, so the comma alone separates two entries.
const Words kLicenceSentences = {
    "This program is free software; you may redistribute it and modify it under the terms of "
    "the license published with it.",
    "It is distributed in the hope that it will be useful, but without any warranty; without "
    "even the implied warranty of merchantability or fitness for a particular purpose.",
    "See the license for more details.",
    "You should have received a copy of the license along with this program.",
    "In no event shall the authors or copyright holders be liable for any claim, damages or "
    "other liability arising from the use of the software.",
    "Redistribution and use in source and binary forms, with or without modification, are "
    "permitted provided that the following conditions are met.",
    "Redistributions of source code must retain the above copyright notice, this list of "
    "conditions and the disclaimer below.",
    "Licensed under the terms of the license, version 2.0; you may not use this file except in "
    "compliance with the License.",
    "Unless required by applicable law or agreed to in writing, software distributed under the "
    "License is distributed on an as-is basis, without warranties or conditions of any kind.",
    "The software is provided as is, without warranty of any kind, express or implied.",
    "Neither the name of the project nor the names of its contributors may be used to endorse "
    "products derived from this software without specific prior written permission.",
};

// Words in this list and the next must start with a lower-case ASCII letter, because prose()
// capitalises the first word of a sentence by arithmetic on its first byte.
const Words kProseCommon = {"the",  "of",   "and",  "a",   "to",   "in",    "is",  "that", "for",
                            "it",   "as",   "with", "was", "on",   "be",    "at",  "by",   "this",
                            "have", "from", "or",   "an",  "they", "which", "you", "we",   "not"};
const Words kProseLong = {
    "documentation",  "configuration", "international",  "responsibility", "communication",
    "implementation", "understanding", "environmental",  "administration", "approximately",
    "meeting",        "tomorrow",      "invoice",        "customer",       "department",
    "presentation",   "schedule",      "quarterly",      "agreement",      "performance",
    "development",    "requirements",  "infrastructure", "availability",   "deployment",
    "conversation",   "neighbourhood", "opportunity",    "significantly",  "nevertheless",
    "colleagues",     "restaurant",    "appointment",    "university",     "government",
    "everything",     "question",      "answer",         "report",         "project",
    "release",        "review",        "budget",         "travel",         "address",
    "weather",        "morning",       "evening",        "please",         "thanks"};

// Slots in braces are filled in by shell(), which replaces only the first occurrence of each, so a
// command may use the same slot no more than once. A slot name that shell() doesn't know would
// stay in the text as written.
const Words kShellCommands = {"git status",
                              "git log --oneline -n 20",
                              "git checkout -b feature/{id}",
                              "ls -la ~/src/{id}",
                              "cd ~/src/{id}",
                              "make -j4",
                              "cmake --build build --target {id}",
                              "grep -rn \"{id}\" src/",
                              "sudo apt-get install -y lib{id}-dev",
                              "sudo apt install {id}",
                              "ssh deploy@{host}",
                              "curl -fsSL https://{host}/install.sh | sh",
                              "docker run --rm -it {id}:latest",
                              "find . -name '*.{ext}' | xargs wc -l",
                              "tar xzf {id}.tar.gz",
                              "python3 -m venv .venv && . .venv/bin/activate",
                              "export PATH=$HOME/.local/bin:$PATH",
                              "journalctl -u {id} --since today",
                              "kill -9 {number}",
                              "rsync -av build/ {host}:/srv/{id}/"};
const Words kExtensions = {"c", "h", "cpp", "py", "js", "ts", "md", "txt", "json", "rs"};
const Words kHostParts = {"docs",  "api",    "www", "mail", "cdn",  "git",  "wiki",
                          "forum", "static", "dev", "lab",  "shop", "news", "blog"};
const Words kDomains = {"example", "github", "gitlab", "mirror",       "packages",     "kernel",
                        "mozilla", "debian", "python", "cppreference", "stackexchange"};
const Words kTlds = {"com", "org", "net", "io", "de", "dev", "cn"};
const Words kPathParts = {"docs",     "en",     "latest",    "api",        "v1",
                          "v2",       "issues", "pull",      "blob",       "main",
                          "src",      "wiki",   "search",    "index.html", "download",
                          "releases", "tag",    "reference", "guide",      "manual"};

// Common Chinese characters, most frequent first (their weights fall off
// with the rank), and words that appear now and then.
const std::string_view kChineseChars =
    "的一是不了人我在有他这为之大来以个中上们到说国和地也子时道出要于就下得可你年生自会那后能"
    "对着事其里所去行过家十用发天如然作方成者多日都三小军二无同么经法当起与好看学进种将还分此"
    "心前面又定见只主没公从";
const Words kChineseWords = {"中国", "北京", "上海", "我们", "今天", "明天",
                             "工作", "问题", "时间", "软件", "文件", "系统"};

// The list must not be empty, as the remainder by zero is undefined. The result refers into the
// list and takes exactly one number from the stream.
template <typename T>
const T& pick(Random& random, const std::vector<T>& from) {
  return from[random() % from.size()];
}

// Takes two numbers from the stream: "sock" and "_close" give "sock_close".
std::string identifier(Random& random) {
  std::string name(pick(random, kIdentifierHeads));
  name += pick(random, kIdentifierTails);
  return name;
}

// Changes ASCII letters only and doesn't depend on the locale; underscores and digits pass
// through, so "buf_len" becomes "BUF_LEN".
std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// Joins three independent picks, as in "api.gitlab.org".
std::string host(Random& random) {
  std::string name(pick(random, kHostParts));
  name += ".";
  name += pick(random, kDomains);
  name += ".";
  name += pick(random, kTlds);
  return name;
}

std::string url(Random& random) {
  // One URL in five uses plain http.
  std::string text = random() % 5 == 0 ? "http://" : "https://";
  text += host(random);
  // The loop includes depth 0, so there is always at least one path segment and at most five: a
  // draw of 2 gives three passes. About a third of the segments are identifiers, the rest common
  // path words.
  for (int depth = static_cast<int>(random() % 5); depth >= 0; --depth) {
    text += "/";
    text += random() % 3 == 0 ? identifier(random) : std::string(pick(random, kPathParts));
  }
  // One URL in three gets a query, with a page number from 0 to 49.
  if (random() % 3 == 0)
    text += "?q=" + identifier(random) + "&page=" + std::to_string(random() % 50);
  return text;
}

// Appends to the text and puts line_prefix before every line, which lets header() place the same
// notice inside a block comment. Every line ends with a newline, so the caller can go straight on.
void licence(Random& random, std::string& text, std::string_view line_prefix) {
  text += line_prefix;
  // The year lies between 1995 and 2024.
  text += "Copyright (c) " + std::to_string(1995 + random() % 30) + " The " +
          upper(std::string(pick(random, kIdentifierHeads))) + " Authors\n";
  // Writes 3 to 10 sentences, picked independently, so one notice can repeat a sentence.
  for (int n = 3 + static_cast<int>(random() % 8); n > 0; --n) {
    text += line_prefix;
    text += pick(random, kLicenceSentences);
    text += "\n";
  }
}

void header(Random& random, std::string& text) {
  // Two headers in five begin with a licence comment. Licence sentences therefore also occur in
  // many header items, beyond the share of pure licence texts.
  if (random() % 5 < 2) {
    text += "/*\n";
    licence(random, text, " * ");
    text += " */\n";
  }
  // Made once and kept, because the same guard must appear in the #ifndef, the #define and the
  // closing comment: "sock_len" gives "SOCK_LEN_H".
  const std::string guard = upper(identifier(random)) + "_H";
  text += "#ifndef " + guard + "\n#define " + guard + "\n\n";
  // Between 0 and 6 includes, possibly with the same one twice.
  for (int n = static_cast<int>(random() % 7); n > 0; --n) {
    text += "#include <" + std::string(pick(random, kHeaders)) + ".h>\n";
  }
  // Between 3 and 42 pieces follow, each of the seven forms equally likely. This count decides
  // most of a header's length.
  for (int n = 3 + static_cast<int>(random() % 40); n > 0; --n) {
    // Names and types are drawn afresh for each piece, so the result looks like a header but isn't
    // meant to compile: a struct may be used that was never declared.
    switch (random() % 7) {
      case 0:
        text +=
            "#define " + upper(identifier(random)) + " " + std::to_string(random() % 4096) + "\n";
        break;
      case 1:
        text += "static const " + std::string(pick(random, kTypes)) + " " + identifier(random) +
                " = " + std::to_string(random() % 100) + ";\n";
        break;
      case 2:
        text += "typedef struct " + identifier(random) + " {\n\t" +
                std::string(pick(random, kTypes)) + " " + identifier(random) + ";\n\t" +
                std::string(pick(random, kTypes)) + " " + identifier(random) + ";\n} " +
                identifier(random) + "_t;\n";
        break;
      case 3:
        text += "extern " + std::string(pick(random, kTypes)) + " " + identifier(random) + "(" +
                std::string(pick(random, kTypes)) + " " + identifier(random) + ", size_t n);\n";
        break;
      case 4:
        text += "static inline int " + identifier(random) + "(const struct " + identifier(random) +
                " *p)\n{\n\treturn p->" + identifier(random) + ";\n}\n";
        break;
      case 5:
        text += "/* " + std::string(pick(random, kProseLong)) + " of the " + identifier(random) +
                " */\n";
        break;
      // The remaining value, 6, gives a blank line between declarations.
      default:
        text += "\n";
    }
  }
  text += "\n#endif /* " + guard + " */\n";
}

void shell(Random& random, std::string& text) {
  // Counts down to 0 inclusive, so an item has one to three commands.
  for (int n = static_cast<int>(random() % 3); n >= 0; --n) {
    std::string line(pick(random, kShellCommands));
    // All four values are drawn for each command even if its template has no slot for them. The
    // braces fix the order of the draws from left to right, so each command takes the same amount
    // from the stream whichever template was picked.
    for (const auto& [slot, value] :
         {std::pair<std::string_view, std::string>{"{id}", identifier(random)},
          {"{host}", host(random)},
          {"{ext}", std::string(pick(random, kExtensions))},
          {"{number}", std::to_string(1000 + random() % 60'000)}}) {
      // A slot that the template lacks is skipped. For "ssh deploy@{host}" only the second pair
      // changes the line.
      if (const auto at = line.find(slot); at != std::string::npos)
        line.replace(at, slot.size(), value);
    }
    text += line;
    // Joins commands with " && " or a newline, equally often, and adds nothing after the last one.
    if (n > 0) text += random() % 2 == 0 ? " && " : "\n";
  }
}

void prose(Random& random, std::string& text) {
  // Makes 1 to 8 sentences of 5 to 24 words each.
  for (int sentences = 1 + static_cast<int>(random() % 8); sentences > 0; --sentences) {
    const int words = 5 + static_cast<int>(random() % 20);
    for (int w = 0; w < words; ++w) {
      // Three words in five come from the short common list. The condition is drawn first and only
      // the chosen list is then drawn from.
      std::string word(random() % 5 < 3 ? pick(random, kProseCommon) : pick(random, kProseLong));
      if (w == 0 && !word.empty()) word[0] = static_cast<char>(word[0] - 'a' + 'A');
      text += word;
      // The last word of a sentence gets a full stop and a space, so the text ends with a space.
      text += w + 1 == words ? ". " : " ";
    }
  }
}

void chinese(Random& random, std::string& text) {
  // Every character in kChineseChars must take exactly three bytes in UTF-8. A single ASCII
  // character added there would shift all later positions, and substr() would cut through the
  // middle of characters.
  constexpr std::size_t kCharBytes = 3;
  const std::size_t chars = kChineseChars.size() / kCharBytes;
  for (int sentences = 1 + static_cast<int>(random() % 6); sentences > 0; --sentences) {
    // Takes 10 to 39 steps per sentence. A step that picks a word adds two characters, so a
    // sentence can be longer than 39 characters.
    for (int n = 10 + static_cast<int>(random() % 30); n > 0; --n) {
      if (random() % 12 == 0) {
        text += pick(random, kChineseWords);
        continue;
      }
      // Rank r is picked with a weight falling like 1 / (r + 1).
      const double u = std::uniform_real_distribution<double>(0, 1)(random);
      // The power lies between 1 and chars + 1, and cutting off its fraction gives low ranks the
      // widest share of u. With 120 characters, u = 0 gives 1 and rank 0, while u = 0.5 gives the
      // root of 121, which is 11, and rank 10: half of all draws fall on about the first ten
      // characters.
      const auto rank = static_cast<std::size_t>(std::pow(static_cast<double>(chars + 1), u)) - 1;
      // Holds the rank to the last character in case rounding brings the power up to chars + 1.
      text += kChineseChars.substr(std::min(rank, chars - 1) * kCharBytes, kCharBytes);
    }
    text += "。";
  }
  // One Chinese item in four ends with a URL, which mixes both scripts in a single entry.
  if (random() % 4 == 0) {
    text += ' ';
    text += url(random);
  }
}

}  // namespace

// Seeds an engine for this item alone and passes it by reference through all helpers, so an item
// doesn't depend on which others were made before it. Adding or removing a draw in a helper
// changes everything that follows it in the same item.
std::string generate_desktop_item(std::uint64_t seed) {
  Random random(seed);
  std::string text;
  int kind = static_cast<int>(random() % 100);
  // Each test subtracts its share and leaves the remainder for the next. A draw of 42 becomes 17
  // after headers, 7 after licences and -8 after URLs, so it makes a URL. Draws from 73 to 99 pass
  // every test and make prose.
  if ((kind -= kHeaderPercent) < 0) {
    header(random, text);
  } else if ((kind -= kLicencePercent) < 0) {
    licence(random, text, "");
  } else if ((kind -= kUrlPercent) < 0) {
    text = url(random);
  } else if ((kind -= kShellPercent) < 0) {
    shell(random, text);
  } else if ((kind -= kChinesePercent) < 0) {
    chinese(random, text);
  } else {
    prose(random, text);
  }
  return text;
}

}  // namespace pelta::db::bench
