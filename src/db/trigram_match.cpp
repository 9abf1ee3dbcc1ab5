// TrigramMatcher: the index's tokenizer reached through the FTS5 extension
// interface, and the substring test over its folded output.
#include "db/trigram_match.h"

#include <algorithm>
#include <cstring>

#include "db/fts5_api.h"
#include "db/unicode.h"

namespace pelta::db {
namespace {

struct FoldState {
  std::string* out;
  std::size_t tokens = 0;
};

// Token n holds the folded characters n, n+1 and n+2: the first token is
// kept whole, every later one contributes its last character.
int on_token(void* context, int /*flags*/, const char* token, int size, int /*start*/,
             int /*end*/) {
  auto* state = static_cast<FoldState*>(context);
  std::string_view bytes(token, static_cast<std::size_t>(size));
  if (state->tokens++ == 0) {
    state->out->append(bytes);
  } else {
    std::size_t last = bytes.size();
    while (last > 0 && (static_cast<unsigned char>(bytes[last - 1]) & 0xC0) == 0x80) --last;
    if (last > 0) --last;
    state->out->append(bytes.substr(last));
  }
  return SQLITE_OK;
}

bool is_plain_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x80 && byte != 0;
  });
}

}  // namespace

struct TrigramMatcher::Impl {
  fts5_tokenizer methods{};
  Fts5Tokenizer* tokenizer = nullptr;
  std::string scratch;
};

TrigramMatcher::TrigramMatcher(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

TrigramMatcher::~TrigramMatcher() {
  if (impl_->tokenizer != nullptr) impl_->methods.xDelete(impl_->tokenizer);
}

Result<std::unique_ptr<TrigramMatcher>> TrigramMatcher::create(Database& db) {
  auto api = find_fts5_api(db);
  if (!api.ok()) return api.error();
  auto impl = std::make_unique<Impl>();
  void* context = nullptr;
  if ((*api)->xFindTokenizer(*api, "trigram", &context, &impl->methods) != SQLITE_OK) {
    return MakeError("trigram tokenizer unavailable");
  }
  const char* args[] = {"case_sensitive", "0"};
  if (impl->methods.xCreate(context, args, 2, &impl->tokenizer) != SQLITE_OK) {
    return MakeError("trigram tokenizer unavailable");
  }
  return std::unique_ptr<TrigramMatcher>(new TrigramMatcher(std::move(impl)));
}

std::size_t TrigramMatcher::fold(std::string_view text, int flags, std::string& out) {
  out.clear();
  FoldState state{&out};
  impl_->methods.xTokenize(impl_->tokenizer, &state, flags, text.data(),
                           static_cast<int>(text.size()), &on_token);
  return state.tokens;
}

std::optional<std::string> TrigramMatcher::fold_phrase(std::string_view word) {
  std::string folded;
  const std::size_t tokens = fold(word, kFts5TokenizeQuery, folded);
  const std::size_t chars = count_scalars(word);
  if (chars < 3 || tokens != chars - 2 || word.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  return folded;
}

bool TrigramMatcher::matches(std::string_view text, std::string_view folded_phrase) {
  if (folded_phrase.empty() || folded_phrase.size() > text.size() * 4) return false;
  if (is_plain_ascii(text)) {
    // The tokenizer folds ASCII by mapping A-Z to a-z and nothing else.
    return lower_contains(text, folded_phrase);
  }
  fold(text, kFts5TokenizeDocument, impl_->scratch);
  return std::string_view(impl_->scratch).find(folded_phrase) != std::string_view::npos;
}

}  // namespace pelta::db
