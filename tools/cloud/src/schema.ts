// The tables of the service, and the numbered steps that bring a database of
// either engine up to date.
import type Database from "better-sqlite3";

// Written in SQLite's words; PostgreSQL gets the same tables with its own
// integer keys and byte-order text comparison (so lists sort alike on both).
const SCHEMA = `
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password TEXT NOT NULL,
  verified INTEGER NOT NULL DEFAULT 0,
  created TEXT NOT NULL
);
-- Registrations waiting for their address to be verified: each keeps its own
-- password and code, and the code activates exactly that password. The
-- account row is made when one of them is verified. (Accounts with verified = 0
-- are left from files made before.)
CREATE TABLE IF NOT EXISTS registrations (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL,
  password TEXT NOT NULL,
  code TEXT NOT NULL,
  expires_ms INTEGER NOT NULL,
  sent_ms INTEGER NOT NULL,
  -- Wrong codes typed while this one was live.
  wrong INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX IF NOT EXISTS registrations_by_email ON registrations (email);
-- One live reset code per address; a new one replaces the old, with its own
-- tries. (Older files also hold verification codes here, a column "attempts"
-- and a table code_tries; nothing reads them.)
CREATE TABLE IF NOT EXISTS codes (
  email TEXT NOT NULL,
  purpose TEXT NOT NULL CHECK (purpose IN ('verify', 'reset')),
  code TEXT NOT NULL,
  expires_ms INTEGER NOT NULL,
  sent_ms INTEGER NOT NULL,
  wrong INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (email, purpose)
);
-- Failed sign-ins and wrong codes, by kind and key (an account and client, or
-- a client), so that a restart forgets none of them.
CREATE TABLE IF NOT EXISTS failures (
  kind TEXT NOT NULL,
  key TEXT NOT NULL,
  failures INTEGER NOT NULL,
  last_ms INTEGER NOT NULL,
  PRIMARY KEY (kind, key)
);
-- Only a digest of each token is kept, so a copy of the file signs nobody in.
CREATE TABLE IF NOT EXISTS tokens (
  digest TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  created TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS workspaces (
  code TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  created TEXT NOT NULL,
  manager_email TEXT NOT NULL,
  personal INTEGER NOT NULL DEFAULT 0,
  overrides TEXT NOT NULL DEFAULT '{}'
);
CREATE TABLE IF NOT EXISTS members (
  workspace TEXT NOT NULL REFERENCES workspaces(code) ON DELETE CASCADE,
  email TEXT NOT NULL,
  role TEXT NOT NULL CHECK (role IN ('owner', 'admin', 'operator', 'viewer')),
  joined TEXT NOT NULL,
  PRIMARY KEY (workspace, email)
);
CREATE TABLE IF NOT EXISTS invitations (
  workspace TEXT NOT NULL REFERENCES workspaces(code) ON DELETE CASCADE,
  email TEXT NOT NULL,
  role TEXT NOT NULL CHECK (role IN ('admin', 'operator', 'viewer')),
  invited_at TEXT NOT NULL,
  invited_by TEXT NOT NULL,
  PRIMARY KEY (workspace, email)
);
CREATE TABLE IF NOT EXISTS activity (
  id INTEGER PRIMARY KEY,
  workspace TEXT NOT NULL REFERENCES workspaces(code) ON DELETE CASCADE,
  at TEXT NOT NULL,
  kind TEXT NOT NULL,
  level TEXT NOT NULL,
  title TEXT NOT NULL,
  detail TEXT NOT NULL,
  by TEXT,
  tags TEXT NOT NULL DEFAULT '[]'
);
CREATE INDEX IF NOT EXISTS activity_by_workspace ON activity (workspace, at);
CREATE TABLE IF NOT EXISTS download_events (
  id INTEGER PRIMARY KEY,
  workspace TEXT NOT NULL REFERENCES workspaces(code) ON DELETE CASCADE,
  at TEXT NOT NULL,
  build TEXT,
  hardware TEXT,
  ip TEXT,
  city TEXT,
  country TEXT
);
CREATE INDEX IF NOT EXISTS events_by_workspace ON download_events (workspace, at);
CREATE TABLE IF NOT EXISTS builds (
  name TEXT PRIMARY KEY,
  package_key TEXT NOT NULL UNIQUE,
  released TEXT NOT NULL,
  updated TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS installed (
  workspace TEXT NOT NULL REFERENCES workspaces(code) ON DELETE CASCADE,
  hkey TEXT NOT NULL,
  build TEXT NOT NULL,
  package_key TEXT,
  at TEXT NOT NULL,
  PRIMARY KEY (workspace, hkey)
);
CREATE TABLE IF NOT EXISTS drone_names (
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  uuid TEXT NOT NULL,
  name TEXT NOT NULL,
  PRIMARY KEY (account_id, uuid)
);
CREATE TABLE IF NOT EXISTS public_drones (
  workspace TEXT NOT NULL REFERENCES workspaces(code) ON DELETE CASCADE,
  address TEXT NOT NULL,
  key TEXT,
  added TEXT NOT NULL,
  added_by TEXT NOT NULL,
  PRIMARY KEY (workspace, address)
);
CREATE TABLE IF NOT EXISTS configs (
  seq INTEGER PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  workspace TEXT NOT NULL REFERENCES workspaces(code) ON DELETE CASCADE,
  name TEXT NOT NULL,
  settings TEXT NOT NULL,
  updated TEXT NOT NULL,
  updated_by TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS install_plans (
  id INTEGER PRIMARY KEY,
  workspace TEXT NOT NULL REFERENCES workspaces(code) ON DELETE CASCADE,
  hardware TEXT NOT NULL,
  build TEXT NOT NULL,
  package_key TEXT NOT NULL,
  config INTEGER NOT NULL,
  by TEXT NOT NULL,
  at TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS notices (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL,
  at TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  read INTEGER NOT NULL DEFAULT 0,
  kind TEXT NOT NULL,
  workspace TEXT
);
CREATE INDEX IF NOT EXISTS notices_by_email ON notices (email, at);
CREATE TABLE IF NOT EXISTS records_sessions (
  session TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  key_id TEXT NOT NULL,
  expires_ms INTEGER NOT NULL
);
`;

export interface Migration {
  version: number;
  sqlite: (db: Database.Database) => void;
  postgres: string;
}

function postgresSchema(sqlite: string): string {
  return sqlite
    .replace(/INTEGER PRIMARY KEY/g, "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")
    .replace(/\bINTEGER\b/g, "BIGINT")
    .replace(/\bTEXT\b/g, 'TEXT COLLATE "C"');
}

/** In order; each applied once, recorded in schema_migrations. Add new ones at the end, never change one. */
export const MIGRATIONS: Migration[] = [
  {
    version: 1,
    sqlite: (db) => {
      db.exec(SCHEMA);
      // Files made before codes counted their own wrong tries.
      const columns = (db.prepare("SELECT name FROM pragma_table_info('codes')").all() as { name: string }[]).map((c) => c.name);
      if (!columns.includes("wrong")) db.exec("ALTER TABLE codes ADD COLUMN wrong INTEGER NOT NULL DEFAULT 0");
    },
    postgres: postgresSchema(SCHEMA),
  },
];

export const SCHEMA_VERSION = MIGRATIONS[MIGRATIONS.length - 1]!.version;
export const MIGRATIONS_TABLE = "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied TEXT NOT NULL)";
