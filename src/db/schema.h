// The schema scripts: step n takes the schema from version n - 1 to n.
#pragma once

#include <array>
#include <string_view>

#include "base/result.h"
#include "db/database.h"

namespace pelta::db {

// The version whose step adds `secret_kind`, `expires_at` and the index
// `entries_expiry`.
inline constexpr int kSecretColumnsVersion = 5;

// One schema step: a batch of SQL, then optional work in C++ in the same
// transaction (filling a new index for the rows already there).
struct Migration {
  std::string_view script;
  Status (*populate)(Database& db) = nullptr;
};

// kMigrations[n - 1] is step n. A new step is appended here and
// kSchemaVersion raised; shipped steps never change.
extern const std::array<Migration, kSchemaVersion> kMigrations;

}  // namespace pelta::db
