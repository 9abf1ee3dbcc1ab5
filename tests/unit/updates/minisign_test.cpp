// Our minisign verifier against signatures made by Debian's minisign tool,
// in both algorithms, and the ways a key or signature can be wrong.
#include "updates/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include "release_tools.h"

namespace pelta::updates {
namespace {

using testing::base64;
using testing::MinisignKey;
using testing::TempDir;
using testing::write_file;

// Strict base64 decoding, used to edit the bytes inside a signature line. No characters are
// skipped, so a line break in the text would fail the check. EXPECT is used because ASSERT can't
// appear in a function that returns a value.
std::string decode(const std::string& text) {
  // Decoded bytes are never more than the base64 characters, so the text's size is enough room;
  // the resize below cuts it to the real length.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  EXPECT_EQ(
      sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
      0);
  out.resize(length);
  return out;
}

// GoogleTest builds a new fixture for each test, so each one has its own folder and key pair. The
// order of the fields matters: file_ is initialised from dir_, which must be declared first.
class MinisignTest : public ::testing::Test {
 protected:
  // The payload must be on disk before a test signs, because the minisign tool reads the file
  // while verify gets the same bytes from memory.
  void SetUp() override { write_file(file_, payload_); }

  // The signature file as plain text, so that tests can edit its lines before encoding it with
  // base64.
  std::string sig_file_text(bool legacy, const std::string& comment = "pelta release") {
    return key_.signature_file(file_, legacy, comment);
  }

  // Runs key parsing, signature parsing and verification in that order and returns the first
  // error, so a test can compare one message whichever step refused.
  Status verify_text(const std::string& signature_b64, const std::string& data) {
    auto key = parse_public_key(key_.public_key_text());
    if (!key.ok()) return key.error();
    auto signature = parse_signature(signature_b64);
    if (!signature.ok()) return signature.error();
    return verify(*key, *signature, data);
  }

  TempDir dir_;
  std::filesystem::path file_ = dir_.path() / "release.tar.gz";
  std::string payload_ = std::string(100'000, 'x') + "end";
  MinisignKey key_;
};

TEST_F(MinisignTest, AcceptsBothAlgorithmsOfTheRealTool) {
  for (bool legacy : {true, false}) {
    SCOPED_TRACE(legacy ? "Ed" : "ED");
    auto signature = parse_signature(key_.sign(file_, legacy, "timestamp:1 file:x"));
    ASSERT_TRUE(signature.ok()) << signature.message();
    // The legacy "Ed" form signs the file's bytes directly, while "ED" signs a hash of them, so
    // the flag is the opposite of legacy.
    EXPECT_EQ(signature->prehashed, !legacy);
    EXPECT_EQ(signature->trusted_comment, "timestamp:1 file:x");
    EXPECT_TRUE(verify_text(key_.sign(file_, legacy), payload_).ok());
  }
}

// minisign writes the key id into the comment without leading zeros, so the
// file's length, and that of its base64 text, varies from key to key.
TEST_F(MinisignTest, PublicKeysOfEveryCommentLengthAreAccepted) {
  const std::string file = key_.public_key_file();
  // Keeps everything after the first line break, so the key itself stays the same while the loop
  // swaps the comment above it.
  const std::string key_line = file.substr(file.find('\n') + 1);
  const std::string signature = key_.sign(file_, false);
  // The ids are only comment text and need not match the key. Even an empty one must give a key
  // that still verifies the signature.
  for (const std::string id : {"19A619A86CED2801", "41DDFA7CAB954B2", "4B2", ""}) {
    SCOPED_TRACE(id);
    const std::string text =
        base64("untrusted comment: minisign public key " + id + "\n" + key_line);
    auto key = parse_public_key(text);
    ASSERT_TRUE(key.ok()) << key.message();
    auto parsed = parse_signature(signature);
    ASSERT_TRUE(parsed.ok());
    EXPECT_TRUE(verify(*key, *parsed, payload_).ok());
  }
}

TEST_F(MinisignTest, RefusesWrongSignatures) {
  MinisignKey other;
  const std::string good_ed = sig_file_text(false);
  const std::string good_legacy = sig_file_text(true);
  std::string tampered_comment = good_ed;
  // The search includes "pelta" because "untrusted comment:" on the first line also contains
  // "trusted comment:". The 22 characters are replaced by 22 others, so just one letter changes.
  tampered_comment.replace(tampered_comment.find("trusted comment: pelta"), 22,
                           "trusted comment: pelte");
  std::string tampered_payload = payload_;
  // Flips the lowest bit of one byte near the middle, turning 'x' into 'y' and leaving the length
  // as it was.
  tampered_payload[50'000] ^= 1;

  struct Case {
    const char* name;
    std::string signature_b64;
    std::string data;
    const char* error;
  };
  // The exact messages matter, since they tell a changed file, a foreign key and a changed comment
  // apart. The foreign signature is made over the right file, so only the key differs.
  const Case cases[] = {
      {"tampered byte (ED)", base64(good_ed), tampered_payload,
       "the signature does not match the file"},
      {"tampered byte (Ed)", base64(good_legacy), tampered_payload,
       "the signature does not match the file"},
      {"truncated file", base64(good_ed), payload_.substr(0, 1000),
       "the signature does not match the file"},
      {"another key", other.sign(file_, false), payload_, "the signature was made by another key"},
      {"tampered trusted comment", base64(tampered_comment), payload_,
       "the signature's trusted comment was changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto verified = verify_text(c.signature_b64, c.data);
    ASSERT_FALSE(verified.ok());
    EXPECT_EQ(verified.message(), c.error);
  }
}

TEST_F(MinisignTest, RefusesMalformedKeysAndSignatures) {
  const std::string good = sig_file_text(false);
  const std::string key_text = key_.public_key_text();
  const std::string lines_only = good.substr(good.find('\n') + 1);
  std::string bad_algorithm = good;
  {
    // The algorithm bytes "ED" become "EX" inside the signature line.
    const std::size_t start = good.find('\n') + 1;
    // The signature is the second line; start and end enclose it without its line break, which the
    // strict decoder would refuse.
    const std::size_t end = good.find('\n', start);
    std::string blob = decode(good.substr(start, end - start));
    blob[1] = 'X';
    // The offsets were measured in good but also fit this copy, which is still identical. The blob
    // keeps its length, so the other lines are untouched.
    bad_algorithm.replace(start, end - start, base64(blob));
  }

  // Where the file's content is at fault, the text is encoded again so that the base64 itself
  // stays valid. The trailing space is added after encoding, while the extra line goes in before
  // it.
  const std::vector<std::pair<const char*, std::string>> bad_signatures = {
      {"not base64", "%%%%"},
      {"empty", ""},
      {"missing untrusted comment", base64(lines_only)},
      {"three lines", base64(good.substr(0, good.rfind("trusted comment")))},
      {"signature line cut", base64(good.substr(0, good.find('\n') + 20) + "\n" +
                                    good.substr(good.find("trusted comment")))},
      {"unknown algorithm", base64(bad_algorithm)},
      {"white space in base64", base64(good) + " "},
      {"extra line", base64(good + "more\n")},
  };
  for (const auto& [name, text] : bad_signatures) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(parse_signature(text).ok());
  }
  // Without its first character the padded base64 text no longer has a length divisible by four,
  // and '*' is not in the base64 alphabet.
  const std::vector<std::pair<const char*, std::string>> bad_keys = {
      {"empty", ""},
      {"one character short", key_text.substr(1)},
      {"signature instead of key", base64(good).substr(0, kPublicKeyTextChars)},
      {"not base64", std::string(kPublicKeyTextChars, '*')},
  };
  for (const auto& [name, text] : bad_keys) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(parse_public_key(text).ok());
  }
}

}  // namespace
}  // namespace pelta::updates
