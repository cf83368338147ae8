import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { Install, type InstallRequest } from "../src/install.js";
import type { InstallConfig } from "../src/profile.js";
import { PubAddress } from "../src/pubaddr.js";

/** How an installer's progress text is read: failure words first, then done, restart, install, download. */
function classify(text: string): string {
  const t = text.trim().toLowerCase();
  if (t === "") return "idle";
  if (/failure|error|failed/.test(t)) return "failed";
  if (/success|complete/.test(t)) return "done";
  if (/restart|reboot/.test(t)) return "restarting";
  if (/install|unzip|decrypt/.test(t)) return "installing";
  if (/download|fetch|\d%/.test(t)) return "downloading";
  return "other";
}

const config: InstallConfig = {
  devices: ["00:00:00:00:00:00", "aa:bb:cc:dd:ee:ff"],
  queueMs: 1000,
  downloadMs: 1000,
  installMs: 900,
  restartMs: 500,
  fail: null,
  build: "Jun 01 2025 08:00:00 field build",
};
const req = (change: Partial<InstallRequest> = {}): InstallRequest => ({ key: "pkg-1", device: "00:00:00:00:00:00", rawQuery: "", remote: "127.0.0.1", ...change });

function fixture() {
  let now = 0;
  const install = new Install(() => now);
  return { install, at: (ms: number) => (now = ms) };
}

describe("install walk", () => {
  // elapsed ms, progress text, stage as a reader of the text sees it
  const walk: Array<[number, string, string]> = [
    [0, "Waiting for slot", "other"],
    [999, "Waiting for slot", "other"],
    [1000, "Downloading 0%", "downloading"],
    [1450, "Downloading 45%", "downloading"],
    [1999, "Downloading 99%", "downloading"],
    [2000, "Decrypting package", "installing"],
    [2300, "Unzipping package", "installing"],
    [2600, "Installing", "installing"],
    [2900, "Restarting", "restarting"],
    [5000, "Restarting", "restarting"],
  ];
  it("walks from waiting to restarting, every text read as its stage", () => {
    const { install, at } = fixture();
    assert.equal(install.progress(), "");
    assert.deepEqual(install.start(req(), config, 0), { status: 200, body: "ok\n", restartInMs: 3400 });
    for (const [ms, text, stage] of walk) {
      at(ms);
      assert.equal(install.progress(), text, `at ${ms} ms`);
      assert.equal(classify(text), stage, text);
    }
    assert.equal(install.finish(), config.build);
    assert.equal(install.progress(), "Install complete");
    assert.equal(classify(install.progress()), "done");
    assert.equal(install.view().build, config.build);
  });

  const failures: Array<[string, Partial<InstallConfig>, Partial<InstallRequest>, number, string]> = [
    ["during the download", { fail: { stage: "download", atPct: 60, text: "Download failed: checksum mismatch" } }, {}, 1600, "Download failed: checksum mismatch"],
    ["while installing", { fail: { stage: "install", atPct: 40, text: "Install ERROR: disk full" } }, {}, 2450, "Install ERROR: disk full"],
    ["on a device the drone does not have", {}, { device: "11:22:33:44:55:66" }, 0, "Install failed: unknown device 11:22:33:44:55:66"],
  ];
  for (const [name, change, request, failsAt, text] of failures) {
    it(`fails ${name}, keeps its text and never restarts`, () => {
      const { install, at } = fixture();
      const started = install.start(req(request), { ...config, ...change }, 0);
      at(Math.max(0, failsAt - 1));
      if (failsAt > 0) assert.notEqual(classify(install.progress()), "failed");
      at(failsAt);
      assert.equal(install.progress(), text);
      assert.equal(classify(text), "failed");
      at(10_000);
      assert.equal(install.finish(), null, "a failed install does not complete");
      assert.equal(install.progress(), text);
      assert.ok(started.status === 200);
    });
  }

  it("refuses a missing key and a second start, and starts again after the end", () => {
    const { install, at } = fixture();
    assert.deepEqual(install.start(req({ key: "" }), config, 0), { status: 400, body: "missing KEY\n" });
    assert.equal(install.progress(), "", "a refused start leaves no trace in the progress");
    assert.equal(install.start(req(), config, 0).status, 200);
    at(1500);
    assert.deepEqual(install.start(req({ key: "pkg-2" }), config, 1500), { status: 409, body: "install already running\n" });
    assert.equal(install.view().key, "pkg-1");
    install.finish();
    assert.equal(install.start(req({ key: "pkg-2" }), config, 1600).status, 200);
    assert.equal(install.view().key, "pkg-2");
    assert.deepEqual(install.history.map((h) => [h.key, h.status]), [["", 400], ["pkg-1", 200], ["pkg-2", 409], ["pkg-2", 200]]);
  });

  it("an abort (a reboot of its own) drops a running install", () => {
    const { install, at } = fixture();
    install.start(req(), config, 0);
    at(1500);
    install.abort();
    assert.equal(install.progress(), "");
    assert.equal(install.finish(), null);
  });
});

describe("public address", () => {
  const cfg = { host: "d.pub.example.invalid", sshPort: 22022, startMs: 1000, activeTtlMin: null };
  it("starts, is active with host, port and time left, then expires", () => {
    let now = 0;
    const pub = new PubAddress(() => now);
    assert.deepEqual(pub.status(cfg), { state: "inactive" });
    pub.start(2, cfg);
    assert.deepEqual(pub.status(cfg), { state: "starting" });
    now = 1000;
    assert.deepEqual(pub.status(cfg), { state: "active", host: cfg.host, ssh_port: 22022, expires_in: 120 });
    now = 1000 + 90_500;
    assert.deepEqual(pub.status(cfg), { state: "active", host: cfg.host, ssh_port: 22022, expires_in: 30 });
    now = 1000 + 120_000;
    assert.deepEqual(pub.status(cfg), { state: "inactive" });
  });

  it("without a time limit it has no expiry and runs until stopped", () => {
    let now = 0;
    const pub = new PubAddress(() => now);
    pub.start(0, cfg, true);
    now = 86_400_000;
    assert.deepEqual(pub.status(cfg), { state: "active", host: cfg.host, ssh_port: 22022 });
    pub.stop();
    assert.equal(pub.state(cfg), "inactive");
  });
});
