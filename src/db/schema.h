// The schema scripts: step n takes the schema from version n - 1 to n.
#pragma once

#include <array>
#include <string_view>

#include "db/database.h"

namespace pelta::db {

// The version whose step adds `secret_kind`, `expires_at` and the index
// `entries_expiry`.
inline constexpr int kSecretColumnsVersion = 4;

// kMigrations[n - 1] is the batch of step n.
extern const std::array<std::string_view, kSchemaVersion> kMigrations;

}  // namespace pelta::db
