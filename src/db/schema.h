// The schema scripts: step n takes the schema from version n - 1 to n.
#pragma once

#include <array>
#include <string_view>

#include "db/database.h"

namespace pelta::db {

// kMigrations[n - 1] is the batch of step n.
extern const std::array<std::string_view, kSchemaVersion> kMigrations;

}  // namespace pelta::db
