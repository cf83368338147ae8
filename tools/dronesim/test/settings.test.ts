import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { CATALOGUE, initialValues, isHeld, parseAssignments, renderLocals, renderSchema, typedValue } from "../src/settings.js";

/** How a reader of /locals takes the text: trimmed lines, "#" comments, first "=", one pair of quotes removed. */
function readLocals(text: string): Map<string, string> {
  const out = new Map<string, string>();
  for (const raw of text.split("\n")) {
    const line = raw.trim();
    if (line === "" || line.startsWith("#") || !line.includes("=")) continue;
    const eq = line.indexOf("=");
    let value = line.slice(eq + 1).trim();
    if (value.length >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.slice(1, -1);
    out.set(line.slice(0, eq).trim(), value);
  }
  return out;
}

const held = { "manage.hash": "5ebe2294ecd0e0f08eab7690d2a6ee69", "manage.serial": "KV-1", "manage.uuid": "u-1", "vision_gps.start_latitude": "50.1", "vision_gps.start_longitude": "30.2" };

describe("/locals text", () => {
  const values = initialValues({ "wifi.ssid": "field ops", "wifi.password": "a=b", "custom.extra": "7" }, held);
  for (const style of ["plain", "spaced"] as const) {
    it(`${style}: reads back to every value, held keys and unknown keys included`, () => {
      const text = renderLocals(values, 3, style);
      assert.deepEqual(readLocals(text), values);
      assert.equal(text.includes("\r\n"), style === "spaced");
    });
  }

  it("quotes text values and leaves numbers bare", () => {
    const text = renderLocals(values, 1, "plain");
    assert.match(text, /^wifi\.ssid="field ops"$/m);
    assert.match(text, /^wifi\.password="a=b"$/m);
    assert.match(text, /^camera\.framerate=30$/m);
    assert.match(text, /^manage\.hash="5ebe2294ecd0e0f08eab7690d2a6ee69"$/m);
  });
});

describe("/setlocals body", () => {
  const cases: Array<[string, string, Array<[string, string]> | RegExp]> = [
    ["lines ended by line feeds", "a.b=1\nc.d=x y\n", [["a.b", "1"], ["c.d", "x y"]]],
    ["value holding =", "wifi.password=a=b\n", [["wifi.password", "a=b"]]],
    ["empty value", "wifi.ssid=\n", [["wifi.ssid", ""]]],
    ["CR LF and blank lines", "a.b=1\r\n\r\nc.d=2\r\n", [["a.b", "1"], ["c.d", "2"]]],
    ["last line without line feed", "a.b=1", [["a.b", "1"]]],
    ["a line without =", "a.b=1\nnonsense\n", /line 2: no "="/],
    ["a key without section", "name=1\n", /line 1: "name" is not a setting key/],
    ["a key with a space", "a b.c=1\n", /is not a setting key/],
    ["nothing", "\n\n", /no settings in the body/],
  ];
  for (const [name, body, expected] of cases) {
    it(name, () => {
      const r = parseAssignments(body);
      if (expected instanceof RegExp) assert.ok("error" in r && expected.test(r.error), JSON.stringify(r));
      else assert.deepEqual(r, { entries: expected });
    });
  }
});

describe("held keys", () => {
  const cases: Array<[string, boolean]> = [
    ["manage.hash", true], ["manage.hash.old", true], ["manage.serial", true], ["manage.uuid", true],
    ["vision_gps.start_latitude", true], ["vision_gps.start_longitude.x", true],
    ["manage.hashes", false], ["manage.heigh_to_turn_off_network", false], ["vision_gps.use_vfr_alt", false], ["camera.profile", false],
  ];
  for (const [key, expected] of cases) it(`${key} is ${expected ? "" : "not "}held`, () => assert.equal(isHeld(key), expected));
});

describe("/localsettings form description", () => {
  const values = initialValues({ "camera.profile": "KURBAS640", "flight.fly_up_speed_profile": "0:1.2, 3:2.0" }, held);
  const cameras = ["IMX219-77", "KURBAS640"];
  const text = renderSchema(values, cameras);
  const doc = JSON.parse(text) as Record<string, Record<string, unknown>>;

  it("is one object: sections, then their settings, in the catalogue's order", () => {
    const expected = CATALOGUE.flatMap((s) => [s.name, ...s.settings.map((d) => d.key)]);
    // Member names are not numeric, so the parsed order is the written order.
    assert.deepEqual(Object.keys(doc), expected);
    assert.ok(!("manage.hash" in doc), "the password digest is not described");
  });

  it("opens sections with a label (or the lablel spelling) and marks collapsed ones", () => {
    assert.deepEqual(doc.camera, { label: "Camera" });
    assert.deepEqual(doc.zoom, { lablel: "Zoom" });
    assert.deepEqual(doc.failsafe, { label: "Failsafe", default_state: "collapsed" });
  });

  it("describes settings with their typed current values", () => {
    assert.deepEqual(doc["camera.profile"]!.value, "KURBAS640");
    assert.deepEqual(doc["camera.fisheye"], { reference: "camera.fisheye", label: "Fisheye", value_type: "int01", value: 0 });
    assert.deepEqual(doc["flight.fly_up_speed_profile"]!.value, [[0, 1.2], [3, 2]]);
    assert.deepEqual(doc["flight.fly_up_speed_profile"]!.columns, ["Height (m)", "Speed (m/s)"]);
    assert.equal(doc["vision_gps.start_latitude"]!.value, 50.1);
  });

  it("keeps choice lists in the drone's order, numeric values and number labels included", () => {
    assert.ok(text.includes('"variants":{"921600":"921600 (default)","57600":57600,"115200":115200}'));
    assert.ok(text.includes('"variants":{"30":30,"60":60,"90":90}'));
    assert.deepEqual(doc["camera.profile"]!.variants, { "IMX219-77": "IMX219-77", KURBAS640: "KURBAS640" });
    assert.deepEqual(Object.keys(doc["camera.secondary_camera"]!.variants as object), ["No secondary camera", "IMX219-77", "KURBAS640"]);
  });

  const typed: Array<[Parameters<typeof typedValue>[0], string, unknown]> = [
    ["int", "42", 42], ["int", "x", "x"], ["float", "19.0", 19], ["int01", "1", 1], ["gps", "-0.5", -0.5],
    ["string", "0", "0"], ["table", "0:1.0, 3:2.5,", [[0, 1], [3, 2.5]]], ["table", "", []], ["table", "a:1", [["a", 1]]],
  ];
  for (const [type, text, value] of typed) {
    it(`${type} ${JSON.stringify(text)} is written as ${JSON.stringify(value)}`, () => assert.deepEqual(typedValue(type, text), value));
  }
});
