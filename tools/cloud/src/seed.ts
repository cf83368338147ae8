// Demo data: an account with its own workspace and a team workspace with
// people in every role, builds of both modules, a week of activity and
// downloads, a notice and a saved configuration. Times are relative to now.
import { hashPassword } from "./passwords.js";
import type { Service } from "./service.js";

export const DEMO_EMAIL = "demo@kalveron.invalid";
export const DEMO_PASSWORD = "Vuvi-demo-2026";
export const TEAM_NAME = "Recon Division";
export const TEAM_MEMBERS = [
  { email: "ops.lead@kalveron.invalid", role: "admin" },
  { email: "pilot.one@kalveron.invalid", role: "operator" },
  { email: "observer@kalveron.invalid", role: "viewer" },
] as const;
export const PENDING_INVITE = { email: "new.pilot@kalveron.invalid", role: "operator" } as const;

// Identity keys of the simulator's default fleet (alpha, bravo, charlie, delta).
const DRONES = ["b9824ed7c349098ad934997f9622a5f1", "c40f8b236edd8a6ed4243d94baf5b0b5", "0a3b1572317f3623c1c4c3a22d47ccad", "12ee64aae0432dbb5bd8cd451601a85b"];

const BUILDS = [
  { name: "Helmor 2.6.1", key: "hm-2.6.1-c41e7a", releasedDaysAgo: 3 },
  { name: "Drovik 1.9.2", key: "dv-1.9.2-5b09d3", releasedDaysAgo: 6 },
  { name: "Helmor 2.5.3", key: "hm-2.5.3-8fa210", releasedDaysAgo: 38 },
  { name: "Drovik 1.8.0", key: "dv-1.8.0-e27c44", releasedDaysAgo: 64 },
];

const DAY = 86_400_000;
const HOUR = 3_600_000;

export interface SeedResult {
  seeded: boolean;
  email: string;
  password: string;
  team: string | null;
}

export async function seed(s: Service): Promise<SeedResult> {
  if (await s.accountByEmail(DEMO_EMAIL)) return { seeded: false, email: DEMO_EMAIL, password: DEMO_PASSWORD, team: null };
  const digest = await hashPassword(DEMO_PASSWORD);
  const people = [DEMO_EMAIL, ...TEAM_MEMBERS.map((m) => m.email)];
  let team = "";
  const at = (ago: number) => s.iso(-ago);

  await s.db.transaction(async () => {
    for (const [i, email] of people.entries()) {
      await s.db.run("INSERT INTO accounts (email, password, created) VALUES (?, ?, ?)", email, digest, at(40 * DAY - i * HOUR));
      await s.activate((await s.accountByEmail(email))!);
      // Their own workspaces are as old as the accounts, so the team workspace is the newest.
      await s.db.run("UPDATE workspaces SET created = ? WHERE personal = 1 AND manager_email = ?", at(40 * DAY - i * HOUR), email);
      await s.db.run("UPDATE members SET joined = ? WHERE email = ?", at(40 * DAY - i * HOUR), email);
    }
    const ws = await s.createWorkspace(TEAM_NAME, DEMO_EMAIL, false);
    team = ws.code;
    await s.db.run("UPDATE workspaces SET created = ? WHERE code = ?", at(30 * DAY), team);
    await s.db.run("UPDATE members SET joined = ? WHERE workspace = ?", at(30 * DAY), team);
    for (const [i, m] of TEAM_MEMBERS.entries())
      await s.db.run("INSERT INTO members (workspace, email, role, joined) VALUES (?, ?, ?, ?)", team, m.email, m.role, at((20 - i * 5) * DAY));
    await s.db.run("INSERT INTO invitations (workspace, email, role, invited_at, invited_by) VALUES (?, ?, ?, ?, ?)", team, PENDING_INVITE.email, PENDING_INVITE.role, at(DAY + 2 * HOUR), DEMO_EMAIL);
    // One override, so that the permission table shows a change: viewers may read the activity.
    await s.db.run("UPDATE workspaces SET overrides = ? WHERE code = ?", JSON.stringify({ "activity:viewer": true }), team);

    for (const b of BUILDS)
      await s.db.run(
        "INSERT INTO builds (name, package_key, released, updated) VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING",
        b.name,
        b.key,
        at(b.releasedDaysAgo * DAY),
        at(Math.max(0, b.releasedDaysAgo - 1) * DAY),
      );

    const installed = [
      [DRONES[0], "Helmor 2.5.3", "hm-2.5.3-8fa210", 9 * DAY],
      [DRONES[1], "Helmor 2.6.1", "hm-2.6.1-c41e7a", 2 * DAY],
      [DRONES[2], "Drovik 1.8.0", "dv-1.8.0-e27c44", 20 * DAY],
    ] as const;
    for (const [hkey, build, key, ago] of installed)
      await s.db.run("INSERT INTO installed (workspace, hkey, build, package_key, at) VALUES (?, ?, ?, ?, ?)", team, hkey, build, key, at(ago));

    const act = (...args: unknown[]) => s.db.run("INSERT INTO activity (workspace, at, kind, level, title, detail, by, tags) VALUES (?, ?, ?, ?, ?, ?, ?, ?)", ...args);
    const id = (k: string) => k.slice(0, 8).toUpperCase();
    const [lead, pilot] = [TEAM_MEMBERS[0].email, TEAM_MEMBERS[1].email];
    const week: [number, string, string, string, string, string, string[]][] = [
      [0.1, "build", "ok", `Helmor 2.6.1 → ${id(DRONES[1]!)}`, "Install build: done", pilot, [id(DRONES[1]!), "Helmor 2.6.1"]],
      [0.3, "battery", "warn", `Low battery on ${id(DRONES[3]!)}`, "18 % at landing", pilot, [id(DRONES[3]!)]],
      [0.6, "config", "ok", `Recon-Set-12 → ${id(DRONES[0]!)}`, "Apply configuration: 4 settings", lead, [id(DRONES[0]!), "Recon-Set-12"]],
      [0.9, "link", "info", `Public address opened for ${id(DRONES[3]!)}`, "closes in 60 min", pilot, [id(DRONES[3]!)]],
      [1.2, "system", "info", `${PENDING_INVITE.email} invited as Operator`, "", DEMO_EMAIL, ["operator"]],
      [1.5, "device", "crit", `No MAVLink on ${id(DRONES[2]!)}`, "flight controller did not answer for 40 s", pilot, [id(DRONES[2]!)]],
      [1.8, "maps", "ok", "Map set Northfield updated", "3 zoom levels added", lead, ["Northfield"]],
      [2.1, "build", "ok", `Helmor 2.6.1 → ${id(DRONES[1]!)}`, "Install build: queued", pilot, [id(DRONES[1]!), "Helmor 2.6.1"]],
      [2.4, "starlink", "warn", "Terminal T-02 signal poor", "loss 4 %", lead, ["T-02"]],
      [2.9, "config", "info", "Configuration Recon-Set-12 saved", "4 settings", lead, ["Recon-Set-12"]],
      [3.2, "device", "ok", `SD card locked on ${id(DRONES[2]!)}`, "", pilot, [id(DRONES[2]!)]],
      [3.6, "link", "ok", `${id(DRONES[0]!)} reachable over Wi-Fi`, "latency 12 ms", pilot, [id(DRONES[0]!)]],
      [4.0, "system", "warn", `${id(DRONES[3]!)} rebooted`, "Reboot from the drone detail", DEMO_EMAIL, [id(DRONES[3]!)]],
      [4.5, "battery", "crit", `Battery critical on ${id(DRONES[0]!)}`, "9 %, returning home", pilot, [id(DRONES[0]!)]],
      [5.0, "build", "warn", `Drovik 1.9.2 → ${id(DRONES[2]!)}`, "Install build: failed, download interrupted", lead, [id(DRONES[2]!), "Drovik 1.9.2"]],
      [5.4, "maps", "info", "Map set Lakeside removed", "", lead, ["Lakeside"]],
      [5.9, "device", "ok", `Password set on ${id(DRONES[1]!)}`, "", DEMO_EMAIL, [id(DRONES[1]!)]],
      [6.3, "system", "ok", `${TEAM_MEMBERS[2].email} added as Viewer`, "", DEMO_EMAIL, ["viewer"]],
      [6.8, "starlink", "ok", "Terminal T-01 online", "latency 38 ms", lead, ["T-01"]],
    ];
    for (const [days, kind, level, title, detail, by, tags] of week) await act(team, at(days * DAY), kind, level, title, detail, by, JSON.stringify(tags));
    const personal = (await s.db.get<{ code: string }>("SELECT code FROM workspaces WHERE personal = 1 AND manager_email = ?", DEMO_EMAIL))!.code;
    await act(personal, at(0.5 * DAY), "system", "info", "Signed in on a new computer", "", DEMO_EMAIL, "[]");

    const dl = (...args: unknown[]) => s.db.run("INSERT INTO download_events (workspace, at, build, hardware, ip, city, country) VALUES (?, ?, ?, ?, ?, ?, ?)", ...args);
    const downloads: [number, string | null, string | null, string | null, string | null, string | null][] = [
      [0.15, "Helmor 2.6.1", DRONES[1]!, "198.51.100.23", "Northfield", "UA"],
      [1.1, "Drovik 1.9.2", DRONES[2]!, "203.0.113.7", "Lakeside", "UA"],
      [2.05, "Helmor 2.6.1", DRONES[1]!, "198.51.100.23", "Northfield", "UA"],
      [3.3, "Helmor 2.6.1", DRONES[0]!, null, null, null],
      [4.7, "Drovik 1.9.2", DRONES[2]!, "203.0.113.7", "Lakeside", "UA"],
      [5.5, null, null, "192.0.2.44", null, null],
      [6.6, "Helmor 2.5.3", DRONES[3]!, "198.51.100.90", "Hillcrest", "UA"],
    ];
    for (const [days, build, hw, ip, city, country] of downloads) await dl(team, at(days * DAY), build, hw, ip, city, country);

    await s.db.run(
      "INSERT INTO configs (id, workspace, name, settings, updated, updated_by) VALUES (?, ?, ?, ?, ?, ?)",
      "cfg_demo0recon12",
      team,
      "Recon-Set-12",
      JSON.stringify({ "camera.profile": "IMX477-BIG", "flight.altitude_cap": "1200", "failsafe.voltage_to_start_landing": "19.5", "wifi.ssid": "field ops" }),
      at(2.9 * DAY),
      lead,
    );

    const names = (...args: unknown[]) => s.db.run("INSERT INTO drone_names (account_id, uuid, name) VALUES (?, ?, ?)", ...args);
    const demo = (await s.accountByEmail(DEMO_EMAIL))!;
    await names(demo.id, DRONES[0], "Falcon Lead");
    await names(demo.id, DRONES[1], "Heron");

    const notice = (...args: unknown[]) => s.db.run("INSERT INTO notices (email, at, title, body, read, kind, workspace) VALUES (?, ?, ?, ?, ?, ?, ?)", ...args);
    await notice(DEMO_EMAIL, at(3 * DAY), "Helmor 2.6.1 is out", "A new Helmor build is ready to install on your drones.", 0, "system", team);
    await notice(DEMO_EMAIL, at(6 * DAY), "Welcome to KALVERON Vuvi", "Your workspace is ready. Invite your team from Settings.", 1, "system", null);
  });

  return { seeded: true, email: DEMO_EMAIL, password: DEMO_PASSWORD, team };
}
