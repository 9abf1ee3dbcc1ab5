// The schema scripts, one per version. Each runs as one batch inside the
// transaction of its step; they are history and never change once shipped.
#include "db/schema.h"

#include "db/gram_index.h"

namespace pelta::db {
namespace {

constexpr std::string_view kVersion1 = R"sql(
CREATE TABLE entries (
    id           INTEGER PRIMARY KEY,
    content      TEXT    NOT NULL,
    hash         TEXT    NOT NULL UNIQUE,
    char_count   INTEGER NOT NULL,
    line_count   INTEGER NOT NULL,
    created_at   INTEGER NOT NULL,
    last_used_at INTEGER NOT NULL,
    favorite     INTEGER NOT NULL DEFAULT 0 CHECK (favorite IN (0, 1)),
    source_exe   TEXT
);
CREATE INDEX entries_recent ON entries(last_used_at DESC, id DESC);
CREATE INDEX entries_fav_recent ON entries(favorite, last_used_at DESC, id DESC);

-- Trigram index: case-insensitive substring search for terms of 3+ characters.
CREATE VIRTUAL TABLE entries_fts USING fts5(
    content,
    content = 'entries',
    content_rowid = 'id',
    tokenize = 'trigram case_sensitive 0'
);
CREATE TRIGGER entries_ai AFTER INSERT ON entries BEGIN
    INSERT INTO entries_fts(rowid, content) VALUES (new.id, new.content);
END;
CREATE TRIGGER entries_ad AFTER DELETE ON entries BEGIN
    INSERT INTO entries_fts(entries_fts, rowid, content) VALUES ('delete', old.id, old.content);
END;
CREATE TRIGGER entries_au AFTER UPDATE OF content ON entries BEGIN
    INSERT INTO entries_fts(entries_fts, rowid, content) VALUES ('delete', old.id, old.content);
    INSERT INTO entries_fts(rowid, content) VALUES (new.id, new.content);
END;

CREATE TABLE snippets (
    id           INTEGER PRIMARY KEY,
    name         TEXT    NOT NULL,
    content      TEXT    NOT NULL,
    created_at   INTEGER NOT NULL,
    updated_at   INTEGER NOT NULL,
    last_used_at INTEGER
);

CREATE TABLE settings (
    key   TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
)sql";

constexpr std::string_view kVersion2 = R"sql(
ALTER TABLE entries ADD COLUMN kind TEXT NOT NULL DEFAULT 'text' CHECK (kind IN ('text', 'image'));
ALTER TABLE entries ADD COLUMN width INTEGER;
ALTER TABLE entries ADD COLUMN height INTEGER;
ALTER TABLE entries ADD COLUMN byte_size INTEGER;
ALTER TABLE entries ADD COLUMN formats INTEGER NOT NULL DEFAULT 0;
CREATE INDEX entries_kind_recent ON entries(kind, last_used_at DESC, id DESC);
CREATE TABLE entry_data (
    entry_id INTEGER NOT NULL REFERENCES entries(id) ON DELETE CASCADE,
    format   TEXT    NOT NULL CHECK (format IN ('png', 'thumb', 'html', 'rtf')),
    data     BLOB    NOT NULL,
    PRIMARY KEY (entry_id, format)
) WITHOUT ROWID;
)sql";

// A CHECK constraint cannot be altered, so entry_data is rebuilt to admit
// the web custom format.
constexpr std::string_view kVersion3 = R"sql(
CREATE TABLE entry_data_v3 (
    entry_id INTEGER NOT NULL REFERENCES entries(id) ON DELETE CASCADE,
    format   TEXT    NOT NULL CHECK (format IN ('png', 'thumb', 'html', 'rtf', 'web')),
    data     BLOB    NOT NULL,
    PRIMARY KEY (entry_id, format)
) WITHOUT ROWID;
INSERT INTO entry_data_v3 SELECT entry_id, format, data FROM entry_data;
DROP TABLE entry_data;
ALTER TABLE entry_data_v3 RENAME TO entry_data;
)sql";

// The short-word index (see gram_index.h) beside the trigram index, kept in
// step by the same three triggers; the rows already stored are indexed by
// build_gram_index in the same transaction. Positions and column sizes are
// not stored: the index only lists items, which the search then tests.
constexpr std::string_view kVersion4 = R"sql(
CREATE VIRTUAL TABLE entries_grams USING fts5(
    content,
    content = 'entries',
    content_rowid = 'id',
    tokenize = 'pelta_grams',
    detail = none,
    columnsize = 0
);
DROP TRIGGER entries_ai;
DROP TRIGGER entries_ad;
DROP TRIGGER entries_au;
CREATE TRIGGER entries_ai AFTER INSERT ON entries BEGIN
    INSERT INTO entries_fts(rowid, content) VALUES (new.id, new.content);
    INSERT INTO entries_grams(rowid, content) VALUES (new.id, new.content);
END;
CREATE TRIGGER entries_ad AFTER DELETE ON entries BEGIN
    INSERT INTO entries_fts(entries_fts, rowid, content) VALUES ('delete', old.id, old.content);
    INSERT INTO entries_grams(entries_grams, rowid, content) VALUES ('delete', old.id, old.content);
END;
CREATE TRIGGER entries_au AFTER UPDATE OF content ON entries BEGIN
    INSERT INTO entries_fts(entries_fts, rowid, content) VALUES ('delete', old.id, old.content);
    INSERT INTO entries_grams(entries_grams, rowid, content) VALUES ('delete', old.id, old.content);
    INSERT INTO entries_fts(rowid, content) VALUES (new.id, new.content);
    INSERT INTO entries_grams(rowid, content) VALUES (new.id, new.content);
END;
)sql";

// Items recognised as secrets: their kind (NULL for ordinary items) and the
// time they are removed (NULL = kept like any other item). The partial
// index holds only the items that expire, so finding the next expiry costs
// nothing however long the history.
constexpr std::string_view kSecretColumns = R"sql(
ALTER TABLE entries ADD COLUMN secret_kind TEXT;
ALTER TABLE entries ADD COLUMN expires_at INTEGER;
CREATE INDEX entries_expiry ON entries(expires_at) WHERE expires_at IS NOT NULL;
)sql";

}  // namespace

const std::array<Migration, kSchemaVersion> kMigrations = {{
    {kVersion1},
    {kVersion2},
    {kVersion3},
    {kVersion4, &build_gram_index},
    {kSecretColumns},
}};
static_assert(kSecretColumnsVersion == kSchemaVersion);

}  // namespace pelta::db
