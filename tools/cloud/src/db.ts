// The service's storage: one SQLite file (or ":memory:" for tests).
import { mkdirSync } from "node:fs";
import { homedir } from "node:os";
import { dirname, join } from "node:path";
import Database from "better-sqlite3";

export type Db = Database.Database;

const SCHEMA = `
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY,
  email TEXT NOT NULL UNIQUE,
  password TEXT NOT NULL,
  verified INTEGER NOT NULL DEFAULT 0,
  created TEXT NOT NULL
);
-- One live code per address and purpose; a new one replaces the old.
-- (Files made before wrong tries moved to code_tries still carry a column
-- "attempts" here; nothing reads it.)
CREATE TABLE IF NOT EXISTS codes (
  email TEXT NOT NULL,
  purpose TEXT NOT NULL CHECK (purpose IN ('verify', 'reset')),
  code TEXT NOT NULL,
  expires_ms INTEGER NOT NULL,
  sent_ms INTEGER NOT NULL,
  PRIMARY KEY (email, purpose)
);
-- Wrong codes typed per address and purpose since since_ms, whatever code was
-- live: a new code does not bring the tries back.
CREATE TABLE IF NOT EXISTS code_tries (
  email TEXT NOT NULL,
  purpose TEXT NOT NULL CHECK (purpose IN ('verify', 'reset')),
  wrong INTEGER NOT NULL,
  since_ms INTEGER NOT NULL,
  PRIMARY KEY (email, purpose)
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

export function openDb(path: string): Db {
  if (path !== ":memory:") mkdirSync(dirname(path), { recursive: true });
  const db = new Database(path);
  db.pragma("foreign_keys = ON");
  if (path !== ":memory:") db.pragma("journal_mode = WAL");
  db.exec(SCHEMA);
  return db;
}

/** Where the database lives when no --db is given: the user's data directory. */
export function defaultDbPath(env: NodeJS.ProcessEnv = process.env): string {
  const base = env.XDG_DATA_HOME && env.XDG_DATA_HOME.startsWith("/") ? env.XDG_DATA_HOME : join(homedir(), ".local", "share");
  return join(base, "kalveron-vuvi-cloud", "cloud.sqlite");
}
