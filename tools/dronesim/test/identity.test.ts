import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { hkeyBody, isValidKeyBody, KEY_FORMS, keyFromId, type KeyForm } from "../src/identity.js";

const key = "0123456789abcdef0123456789abcdef";

describe("identity key forms", () => {
  const table: Array<[KeyForm, string, boolean]> = [
    ["plain", key, true],
    ["upper-newline", "0123456789ABCDEF0123456789ABCDEF\n", true],
    ["padded", `  ${key}\r\n`, true],
    ["short", key.slice(0, 31), false],
    ["long", key + "0", false],
    ["bad-char", key.slice(0, 31) + "g", false],
    ["empty", "", false],
  ];
  for (const [form, body, valid] of table) {
    it(`${form}: ${JSON.stringify(body)} is ${valid ? "" : "not "}a key`, () => {
      assert.equal(hkeyBody(key, form), body);
      assert.equal(isValidKeyBody(body), valid);
    });
  }

  it("html answers a page, which is no key", () => {
    assert.ok(hkeyBody(key, "html").trimStart().startsWith("<"));
    assert.equal(isValidKeyBody(hkeyBody(key, "html")), false);
  });

  it("every form is covered above", () => {
    assert.deepEqual([...KEY_FORMS].sort(), [...table.map((t) => t[0]), "html"].sort());
  });

  it("derives stable, distinct keys from drone ids", () => {
    assert.equal(keyFromId("alpha"), keyFromId("alpha"));
    assert.notEqual(keyFromId("alpha"), keyFromId("bravo"));
    assert.match(keyFromId("alpha"), /^[0-9a-f]{32}$/);
  });
});
