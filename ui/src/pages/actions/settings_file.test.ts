import { describe, expect, it } from 'vitest';
import { acceptedFileName, fileStem, readSettingsFile } from './settings_file';

describe('settings-file reader', () => {
  it.each([
    [
      'JSON settings nest sections, lists become pairs, 2.0 reads as 2',
      'drone.json',
      '\uFEFF {"settings": {"camera": {"profile": "wide"}, "flight": {"fly_up_speed_profile": [[0, 1.2], [3, 2.0]], "altitude_cap": 2500.0, "armed": true, "note": null}}}',
      { 'camera.profile': 'wide', 'flight.fly_up_speed_profile': '0:1.2, 3:2', 'flight.altitude_cap': '2500', 'flight.armed': '1' },
    ],
    ['JSON values member', 'a.json', '{"values": {"zoom.middle": "1.5"}}', { 'zoom.middle': '1.5' }],
    ['JSON whole object, held keys dropped', 'a.json', '{"manage": {"serial": "X", "hash": {"old": "1"}}, "wifi": {"ssid": "field"}}', { 'wifi.ssid': 'field' }],
    ['JSON object without settings gives none, not a key=value read', 'a.json', '{"settings": {}}', {}],
    ['a top-level JSON list gives nothing', 'a.json', '[{"camera.profile": "wide"}]', {}],
    ['broken JSON falls back to key=value lines', 'a.txt', '{ broken\nzoom.middle=2', { 'zoom.middle': '2' }],
    [
      'key=value: comments, "=" first, spaces in keys skipped; quotes removed once; later line wins',
      'a.cfg',
      '# c\n// c\n; c\n=x\nbad key=1\nnoequals\ncamera.profile = "wide"\nwifi.ssid=\'"net"\'\nzoom.middle=1\r\nzoom.middle=2\r\n',
      { 'camera.profile': 'wide', 'wifi.ssid': '"net"', 'zoom.middle': '2' },
    ],
    ['a value that is one quote keeps it', 'a.txt', 'wifi.ssid="', { 'wifi.ssid': '"' }],
    [
      'YAML-like: a section line, indented keys, a comment stays in the value',
      'drone.yml',
      'camera:\n  profile: wide # the wide one\n    rotation: 90\nzoom.middle: 1.5\n  stray: 1\nflight:\n\n# note\n  altitude_cap: "100"',
      { 'camera.profile': 'wide # the wide one', 'camera.rotation': '90', 'zoom.middle': '1.5', stray: '1', 'flight.altitude_cap': '100' },
    ],
    ['a .cfg file with a bare section line reads as YAML', 'drone.cfg', 'camera :\n  profile: wide\nzoom.middle=3', { 'camera.profile': 'wide' }],
    ['nothing but white space', 'a.txt', ' \n\t ', {}],
    ['only held keys', 'a.txt', 'manage.serial=1\nvision_gps.start_latitude=50', {}],
  ])('%s', (_name, fileName, text, expected) => {
    expect(readSettingsFile(text, fileName)).toEqual(expected);
  });

  it.each([
    // A line break in a value would be a second "key=value" line on the drone.
    ['JSON value with a line feed', 'a.json', '{"wifi": {"ssid": "net\\nmanage.serial=X", "password": "p"}}', { 'wifi.password': 'p' }],
    ['JSON value with a carriage return', 'a.json', '{"a": "1\\rb=2", "c": "tab\\tok"}', { c: 'tab\tok' }],
    ['JSON key that is not a setting key', 'a.json', '{"a=b": "1", "x y": "2", "ok": "3"}', { ok: '3' }],
    ['a lone carriage return inside a key=value line', 'a.txt', 'wifi.ssid=net\rmanage.serial=X\nok=1', { ok: '1' }],
    ['a C1 control character', 'a.txt', 'wifi.ssid=net\u0085x\nok=1', { ok: '1' }],
    ['"__proto__" stays an own member', 'a.json', '{"__proto__": {"polluted": "1"}}', { '__proto__.polluted': '1' }],
  ])('hostile: %s', (_name, fileName, text, expected) => {
    const values = readSettingsFile(text, fileName);
    expect(values).toEqual(expected);
    expect(Object.getPrototypeOf(values)).toBe(Object.prototype);
  });

  it('accepts the six extensions in any case and names the file without its last one', () => {
    expect(['a.JSON', 'b.yaml', 'c.YML', 'd.cfg', 'e.korvane', 'f.txt'].every(acceptedFileName)).toBe(true);
    expect(['a.ini', 'json', 'a.json.bak'].some(acceptedFileName)).toBe(false);
    expect(fileStem('recon.set.json')).toBe('recon.set');
    expect(fileStem('plain')).toBe('plain');
  });
});
