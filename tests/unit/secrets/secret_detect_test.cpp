// Tests of secret detection: one table of secrets of every kind and of the
// near misses that must stay ordinary text. Every value is made up.
#include "secrets/secret_detect.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace pelta::secrets {
namespace {

// `n` letters and digits in a made-up pattern, for token bodies.
std::string fake(std::size_t n) {
  static const std::string kPattern = "Fake0Tok3nValu5ForTest7ingOnlyX9";
  std::string out;
  while (out.size() < n) out += kPattern;
  out.resize(n);
  return out;
}

struct Case {
  std::string text;
  std::optional<SecretKind> kind;
};

constexpr std::optional<SecretKind> kNone = std::nullopt;

TEST(DetectSecret, KindsAndNearMisses) {
  const std::string jwt_header = "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9";  // {"alg":"HS256",…}
  const std::string jwt_no_alg = "eyJmb28iOiJiYXIifQ";                    // {"foo":"bar"}
  const std::string jwt_rest = ".eyJzdWIiOiIxMjM0NTY3ODkwIn0.Zm9vYmFyYmF6";
  const Case cases[] = {
      // Private keys, also inside a longer text.
      {"-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEAfake\n-----END RSA PRIVATE KEY-----\n",
       SecretKind::kPrivateKey},
      {"key:\n-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAfake\n-----END OPENSSH "
       "PRIVATE KEY-----",
       SecretKind::kPrivateKey},
      {"-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIFHDBOBgkqfake\n", SecretKind::kPrivateKey},
      {"-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQOYBFakeFake\n", SecretKind::kPrivateKey},
      {"PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\n", SecretKind::kPrivateKey},
      {"-----BEGIN PUBLIC KEY-----\nMFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEfake\n", kNone},
      {"-----BEGIN CERTIFICATE-----\nMIIDdzCCAl+gAwIBAgIEfake\n-----END CERTIFICATE-----", kNone},
      {"-----BEGIN " + std::string(60, 'A') + " PRIVATE KEY-----", kNone},
      // Token formats: exact prefix and length, found inside other text.
      {"AKIAIOSFODNN7EXAMPLE", SecretKind::kCloudKey},
      {"export AWS_ACCESS_KEY_ID=AKIAIOSFODNN7EXAMPLE\n", SecretKind::kCloudKey},
      {"AKIAIOSFODNN7EXAMPL", kNone},    // one character short
      {"AKIAIOSFODNN7EXAMPLE1", kNone},  // one too many
      {"XAKIAIOSFODNN7EXAMPLE", kNone},  // not at a token start
      {"AIza" + fake(35), SecretKind::kCloudKey},
      {"ghp_" + fake(36), SecretKind::kAccessToken},
      {"ghp_" + fake(35), kNone},
      {"github_pat_" + fake(82), SecretKind::kAccessToken},
      {"glpat-" + fake(20), SecretKind::kAccessToken},
      {"xoxb-1234567890-" + fake(24), SecretKind::kBotToken},
      {"123456789:AA" + fake(33), SecretKind::kBotToken},
      {"12:30:45 meeting moved", kNone},
      {"sk_live_" + fake(24), SecretKind::kPaymentKey},
      {"sk_test_" + fake(24), kNone},  // test keys are not live keys
      {"pk_live_" + fake(24), kNone},  // publishable keys are public
      {"sk-proj-" + fake(64), SecretKind::kApiKey},
      {"sk-ant-api03-" + fake(80), SecretKind::kApiKey},
      {"OPENAI_API_KEY=\"sk-" + fake(48) + "\"", SecretKind::kApiKey},
      {"hf_" + fake(34), SecretKind::kApiKey},
      // Web tokens: the header must name "alg".
      {jwt_header + jwt_rest, SecretKind::kWebToken},
      {"Authorization: Bearer " + jwt_header + jwt_rest + "\n", SecretKind::kWebToken},
      // (In a sentence, so that only the web token rule judges them.)
      {"see " + jwt_no_alg + jwt_rest + " here", kNone},
      {"see " + jwt_header + ". here", kNone},
      // A URL is judged by its parts: a token in the query counts, a
      // random-looking value does not make it a password.
      {"https://api.example.com/v1/repos?access_token=ghp_" + fake(36) + "&page=2",
       SecretKind::kAccessToken},
      {"https://docs.example.com/document/d/1BxiMVs0XRA5nFMdKvBdBZjgmUUqptlbs74OgvE2upms/"
       "edit?usp=sharing&ouid=Xk9mPq2LzR7wQ3",
       kNone},
      // Card numbers: whole text, Luhn, groups of digits.
      {"4111 1111 1111 1111", SecretKind::kCardNumber},
      {"5555-5555-5555-4444\n", SecretKind::kCardNumber},
      {"378282246310005", SecretKind::kCardNumber},
      {"4111 1111 1111 1112", kNone},  // fails Luhn
      {"4111  1111 1111 1111", kNone},
      {"1234567812345670", kNone},  // no card network starts with 1
      {"4444444444444444", kNone},
      {"Order 4111 1111 1111 1111 shipped", kNone},
      {"411111111111", kNone},  // 12 digits
      // IBANs: mod 97.
      {"GB82 WEST 1234 5698 7654 32", SecretKind::kIban},
      {"DE89370400440532013000", SecretKind::kIban},
      {"GB82 WEST 1234 5698 7654 33", kNone},
      {"GB82", kNone},
      // Password-like tokens.
      {"Xk9#mPq2$LzR7w", SecretKind::kPassword},
      {"P@ssw0rd1234!", SecretKind::kPassword},
      {"hG7kLmN2pQ8rS4tV", SecretKind::kPassword},
      {"  Tq7!vB2#nW9x\n", SecretKind::kPassword},
      {"Xk9#mPq2$Lz", kNone},  // 11 characters
      {"Xk9#mPq2 $LzR7w", kNone},
      {"Xk9#mPq2\n$LzR7w", kNone},
      {"aaaaBBBB1111", kNone},  // low entropy
      {"internationalization", kNone},
      {"Hello, world!", kNone},
      {"https://example.com/a/b?q=Xk9mPq2LzR7w", kNone},
      {"www.Example42.com/Path", kNone},
      {"john.smith42@Example.com", kNone},
      {"/usr/local/bin/Python3.11", kNone},
      {"C:\\Users\\Me\\Report2.docx", kNone},
      {"~/Projects/Pelta/src/Main2.cpp", kNone},
      {"123e4567-e89b-12d3-a456-426614174000", kNone},
      {"{123E4567-E89B-12D3-A456-426614174000}", kNone},
      {"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08", kNone},
      {"9F86D081884C7D659A2FEAA0C55AD015a3bf4f1b2b0b822cd15d6c15b0f00a08", kNone},
      {"00:1A:2B:3C:4D:5E", kNone},
      {"v1.2.3-beta.4+Build5", kNone},
      {"2024-01-15T10:30:00Z", kNone},
      {"+1 (555) 123-4567", kNone},
      {"getElementById2", kNone},
      {"MAX_BUFFER_SIZE_2", kNone},
      {"user.firstName1", kNone},
      {"std::vector<int>", kNone},
      {"kTimeoutMs250", kNone},
      {"{\"id\":42,\"ok\":true}", kNone},
      {"", kNone},
      {" \n\t ", kNone},
  };
  for (const Case& c : cases) {
    const auto got = detect_secret(c.text);
    EXPECT_EQ(got, c.kind) << "text: " << c.text
                           << "\ngot: " << (got ? secret_kind_id(*got) : "nothing");
  }
}

TEST(DetectSecret, KindIdsRoundTrip) {
  for (SecretKind kind :
       {SecretKind::kPrivateKey, SecretKind::kCloudKey, SecretKind::kAccessToken,
        SecretKind::kBotToken, SecretKind::kPaymentKey, SecretKind::kApiKey, SecretKind::kWebToken,
        SecretKind::kCardNumber, SecretKind::kIban, SecretKind::kPassword}) {
    EXPECT_EQ(secret_kind_from_id(secret_kind_id(kind)), kind);
  }
  EXPECT_EQ(secret_kind_from_id("Password"), std::nullopt);
}

// Long texts of token-like characters, which a careless scan would read
// again from every position, are judged without a match.
TEST(DetectSecret, LongRunsOfTokenCharacters) {
  std::string repeated;
  for (int i = 0; i < 20'000; ++i) repeated += "sk-eyJ.";
  EXPECT_EQ(detect_secret(repeated), std::nullopt);
  EXPECT_EQ(detect_secret(std::string(200'000, '-') + "BEGIN PRIVATE KEY"), std::nullopt);
  EXPECT_EQ(detect_secret(repeated + "\nghp_" + fake(36)), SecretKind::kAccessToken);
}

}  // namespace
}  // namespace pelta::secrets
