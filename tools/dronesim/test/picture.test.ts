// The camera picture's JPEG encoder and the malformed answer forms.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { describe, it } from "node:test";
import { FRAME_HEIGHT, FRAME_WIDTH, renderFrame } from "../src/camera.js";
import { applyForm, type BodyForm } from "../src/forms.js";
import { AC_BITS, AC_VALUES, DC_BITS, DC_VALUES, encodeGrey, huffmanCodes, ZIGZAG } from "../src/jpeg.js";
import { flightState } from "../src/telemetry.js";
import { defaultProfile } from "../src/profile.js";

/** Width and height from the start-of-frame segment, and whether the scan data is free of unstuffed markers. */
function inspect(jpeg: Buffer): { width: number; height: number; cleanScan: boolean } {
  assert.deepEqual([...jpeg.subarray(0, 2)], [0xff, 0xd8], "starts with SOI");
  assert.deepEqual([...jpeg.subarray(-2)], [0xff, 0xd9], "ends with EOI");
  let at = 2;
  let size = { width: 0, height: 0 };
  for (;;) {
    assert.equal(jpeg[at], 0xff, `marker at ${at}`);
    const marker = jpeg[at + 1]!;
    const len = jpeg.readUInt16BE(at + 2);
    if (marker === 0xc0) size = { height: jpeg.readUInt16BE(at + 5), width: jpeg.readUInt16BE(at + 7) };
    at += 2 + len;
    if (marker === 0xda) break;
  }
  const scan = jpeg.subarray(at, -2);
  let cleanScan = true;
  for (let i = 0; i < scan.length - 1; i++) if (scan[i] === 0xff && scan[i + 1] !== 0x00) cleanScan = false;
  return { ...size, cleanScan };
}

/** Decodes with ImageMagick when it is installed: the grey pixels, or null. */
function decodeWithMagick(jpeg: Buffer): Buffer | null {
  if (spawnSync("convert", ["-version"]).status !== 0) return null;
  const dir = mkdtempSync(join(tmpdir(), "dronesim-jpeg-"));
  try {
    writeFileSync(join(dir, "p.jpg"), jpeg);
    const r = spawnSync("convert", [join(dir, "p.jpg"), "-depth", "8", "gray:-"], { maxBuffer: 1 << 24 });
    assert.equal(r.status, 0, r.stderr.toString());
    return r.stdout;
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

describe("JPEG encoder", () => {
  it("has the standard tables: every AC symbol it can emit, prefix-free codes", () => {
    const expected = new Set<number>([0x00, 0xf0]);
    for (let run = 0; run < 16; run++) for (let size = 1; size <= 10; size++) expected.add((run << 4) | size);
    assert.deepEqual(new Set(AC_VALUES), expected);
    assert.equal(AC_BITS.reduce((a, b) => a + b), AC_VALUES.length);
    assert.equal(DC_BITS.reduce((a, b) => a + b), DC_VALUES.length);
    for (const codes of [huffmanCodes(DC_BITS, DC_VALUES), huffmanCodes(AC_BITS, AC_VALUES)]) {
      const words = [...codes.values()].map((c) => c.code.toString(2).padStart(c.length, "0"));
      for (const a of words) for (const b of words) if (a !== b) assert.ok(!b.startsWith(a), `${a} is a prefix of ${b}`);
      assert.ok(!words.some((w) => /^1+$/.test(w)), "no code is all ones");
    }
    assert.deepEqual(ZIGZAG.slice(0, 10), [0, 1, 8, 16, 9, 2, 3, 10, 17, 24]);
    assert.deepEqual([...ZIGZAG].sort((a, b) => a - b), Array.from({ length: 64 }, (_, i) => i));
  });

  // A picture with a gradient, a hard edge and sizes that are no multiple of 8.
  const pictures: Array<[string, number, number, (x: number, y: number) => number]> = [
    ["gradient 40x24", 40, 24, (x, y) => (x * 6 + y * 3) & 255],
    ["edge 13x9", 13, 9, (x) => (x < 6 ? 20 : 230)],
    ["flat 1x1", 1, 1, () => 128],
  ];
  for (const [name, w, h, f] of pictures) {
    it(`${name}: a well-formed file that decodes to the picture`, () => {
      const px = new Uint8Array(w * h);
      for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) px[y * w + x] = f(x, y);
      const jpeg = encodeGrey(px, w, h, 90);
      assert.deepEqual(inspect(jpeg), { width: w, height: h, cleanScan: true });
      const decoded = decodeWithMagick(jpeg);
      if (decoded === null) return; // ImageMagick not installed: the structure above is what we can check
      assert.equal(decoded.length, w * h);
      let error = 0;
      for (let i = 0; i < px.length; i++) error += Math.abs(decoded[i]! - px[i]!);
      assert.ok(error / px.length < 6, `mean error ${error / px.length}`);
    });
  }

  it("refuses a picture whose pixels do not match its size", () => {
    assert.throws(() => encodeGrey(new Uint8Array(10), 4, 4), /bad picture 4x4 with 10 pixels/);
  });

  it("camera frames differ from frame to frame and with the drone's attitude", () => {
    const f = defaultProfile("cam", "0123456789abcdef0123456789abcdef").flight;
    const a = renderFrame(flightState(f, 10), 1);
    assert.deepEqual(inspect(a), { width: FRAME_WIDTH, height: FRAME_HEIGHT, cleanScan: true });
    assert.notDeepEqual(a, renderFrame(flightState(f, 10), 2));
    assert.notDeepEqual(a, renderFrame(flightState(f, 60), 1));
  });
});

describe("answer forms", () => {
  const doc = Buffer.from(JSON.stringify({ build: "b", battery_voltage: 22.5, gps_present: true, errors: ["e"] }));
  const cases: Array<[BodyForm, string[] | undefined, string | RegExp]> = [
    ["wrong-types", undefined, '{"build":1,"battery_voltage":"22.5","gps_present":1,"errors":"e"}\n'],
    ["wrong-types", ["battery_voltage"], '{"build":"b","battery_voltage":"22.5","gps_present":true,"errors":["e"]}\n'],
    ["nulls", undefined, '{"build":null,"battery_voltage":null,"gps_present":null,"errors":["e"]}\n'],
    ["null-lists", undefined, '{"build":"b","battery_voltage":22.5,"gps_present":true,"errors":null}\n'],
    ["duplicate-member", undefined, '{"build":"b","battery_voltage":22.5,"gps_present":true,"errors":["e"],"build":"b"}\n'],
    ["duplicate-member", ["gps_present"], /"gps_present":true,"errors":\["e"\],"gps_present":true}\n$/],
    ["not-object", undefined, /^\[\{"build":"b"/],
    ["trailing-garbage", undefined, /\} x\n$/],
    ["leading-space", undefined, /^ \r\n\t\{"build"/],
    ["half", undefined, doc.subarray(0, Math.floor(doc.length / 2)).toString()],
    ["html", undefined, /^\n<!DOCTYPE html>/],
  ];
  for (const [form, only, expected] of cases) {
    it(`${form}${only ? ` on ${only.join(",")}` : ""}`, () => {
      const r = applyForm(form, Buffer.from(doc), only);
      assert.ok(!("error" in r), JSON.stringify(r));
      const text = r.body.toString();
      if (expected instanceof RegExp) assert.match(text, expected);
      else assert.equal(text, expected);
    });
  }

  it("turns a list's items into the other type (the device list)", () => {
    const r = applyForm("wrong-types", Buffer.from('["00:00:00:00:00:00"]'));
    assert.ok(!("error" in r) && r.body.toString() === "[17]\n");
  });

  it("says when a JSON form meets text", () => {
    const r = applyForm("wrong-types", Buffer.from("Downloading 5%"));
    assert.deepEqual(r, { error: 'form "wrong-types" needs a JSON answer' });
  });
});
