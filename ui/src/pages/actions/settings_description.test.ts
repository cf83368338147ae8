import { describe, expect, it } from 'vitest';
import {
  CAMERA_PROFILES,
  droneSections,
  LINK_SECTIONS,
  mergedSections,
  selectChoices,
  STICKS,
  tableRows,
  withTableCell,
  type SettingField,
} from './settings_description';

describe("this program's own description", () => {
  it('has the eight sections in order, 26 camera profiles and 19 sticks', () => {
    expect(LINK_SECTIONS.map((section) => section.id)).toEqual(
      ['Camera', 'Basic', 'Flight', 'Failsafe', 'Zoom', 'Recording', 'Network', 'Navigation'].map((name) => `link:${name}`),
    );
    expect(CAMERA_PROFILES).toHaveLength(26);
    expect(STICKS).toEqual(['No stick', ...Array.from({ length: 18 }, (_, i) => `CH${String(i + 1).padStart(2, '0')}`)]);
    expect(LINK_SECTIONS.flatMap((section) => section.fields)).toHaveLength(34);
  });
});

describe("a drone's description", () => {
  it('reads sections and typed fields from name and entry pairs, skipping held and non-object entries', () => {
    const sections = droneSections([
      ['loose', { reference: 'misc.flag', value_type: 'int01', value: '' }],
      ['radio', { label: ' Radio ', default_state: 'collapsed' }],
      ['a', { reference: 'radio.mode', label: ' Mode ', description: ' how ', variant_list: [[2, 'Two'], ['1', 1]], value: 2 }],
      ['b', { reference: 'radio.gain', value_type: 'float', value: 19.0 }],
      ['c', { reference: 'radio.table', value_type: 'table', value: [[0, 1], [2, 3]] }],
      ['d', { reference: 'manage.serial', value: 'X' }],
      ['e', 'not an entry'],
      ['empty', { lablel: 'Typo label' }],
      ['f', { reference: 'radio.name', variants: { a: 'Alpha' }, value_type: 'table' }],
    ]);
    expect(sections.map((section) => [section.id, section.label, section.collapsed])).toEqual([
      ['general', 'General', false],
      ['radio', 'Radio', true],
      ['empty', 'Typo label', false],
    ]);
    const fields = sections.flatMap((section) => section.fields);
    expect(fields).toEqual([
      { key: 'misc.flag', group: 'General', label: 'misc.flag', origin: 'device', type: 'int01', value: '0' },
      {
        key: 'radio.mode', group: 'Radio', label: 'Mode', description: 'how', origin: 'device', type: 'select', value: '2',
        variantList: [{ value: '2', label: 'Two' }, { value: '1', label: '1' }],
      },
      { key: 'radio.gain', group: 'Radio', label: 'radio.gain', origin: 'device', type: 'number', value: '19' },
      { key: 'radio.table', group: 'Radio', label: 'radio.table', origin: 'device', type: 'table', value: '0:1, 2:3', columns: ['Key', 'Value'] },
      { key: 'radio.name', group: 'Typo label', label: 'radio.name', origin: 'device', type: 'select', value: '', variantList: [{ value: 'a', label: 'Alpha' }] },
    ]);
  });

  it('reads an object description in member order too', () => {
    expect(droneSections({ s: { label: 'S' }, x: { reference: 'x.y' } })[0]?.fields.map((field) => field.key)).toEqual(['x.y']);
  });
});

describe('merged description', () => {
  const first = [
    ['cam', { label: 'Cam' }],
    ['p', { reference: 'camera.profile', value_type: 'string', variant_list: [['wide', 'Wide']], value: 'wide', description: 'lens' }],
    ['r', { reference: 'camera.rotation', value_type: 'int', value: '' }],
    ['x', { reference: 'cam.extra', value_type: 'int' }],
  ];
  const second = [
    ['cam', { label: 'Camera two' }],
    ['x', { reference: 'cam.extra', value_type: 'string', label: 'Later' }],
    ['y', { reference: 'cam.other' }],
    ['only', { label: 'Only link keys' }],
    ['z', { reference: 'zoom.middle', value: 9 }],
  ];
  const sections = mergedSections([first, second]);

  it('puts the link sections first, lending them what a drone knows of the same key', () => {
    const camera = sections[0]?.fields ?? [];
    expect(camera[0]).toMatchObject({ key: 'camera.profile', label: 'Camera', type: 'select', value: 'wide', description: 'lens', origin: 'link' });
    expect(camera[0]?.variantList).toEqual([{ value: 'wide', label: 'Wide' }]);
    // An empty drone value leaves the default; the unit stays this program's.
    expect(camera[2]).toMatchObject({ key: 'camera.rotation', value: '0', unit: '°', type: 'number' });
    const zoom = sections.find((section) => section.id === 'link:Zoom')?.fields[0];
    expect(zoom).toMatchObject({ key: 'zoom.middle', value: '9', type: 'text' });
  });

  it('then the device sections merged by id, a key taken once, empty sections dropped', () => {
    const device = sections.slice(LINK_SECTIONS.length);
    expect(device.map((section) => [section.id, section.label, section.fields.map((field) => `${field.key}:${field.type}`)])).toEqual([
      ['cam', 'Cam', ['cam.extra:number', 'cam.other:text']],
    ]);
  });
});

describe('select choices', () => {
  const field = (changes: Partial<SettingField>): SettingField => ({ key: 'a.b', group: 'G', label: 'L', origin: 'link', type: 'select', value: '', ...changes });
  it.each([
    ['a drone list, value among them', field({ variantList: [{ value: '1', label: 'One' }] }), '1', [], [['1', 'One']]],
    ['a drone list, value not among them shows as an extra choice', field({ variantList: [{ value: '1', label: 'One' }] }), '7', [], [['1', 'One'], ['7', '7']]],
    ['own list stored by position', field({ variants: ['Baro', 'FC'] }), undefined, [], [['0', 'Baro'], ['1', 'FC']]],
    [
      'camera profile: names, then the drones cameras, then the value, each once',
      field({ key: 'camera.profile', variants: ['IMX', 'OV'] }),
      'custom',
      ['OV', 'thermal', '', 'thermal'],
      [['IMX', 'IMX'], ['OV', 'OV'], ['thermal', 'thermal'], ['custom', 'custom']],
    ],
    ['other camera select gets no drone cameras', field({ key: 'camera.secondary_camera', variants: ['None'] }), undefined, ['thermal'], [['None', 'None']]],
  ])('%s', (_name, input, current, cameras, expected) => {
    expect(selectChoices(input, current, cameras).map((choice) => [choice.value, choice.label])).toEqual(expected);
  });
});

describe('table values', () => {
  it.each([
    ['0:1.2, 3:2.0', 2, [['0', '1.2'], ['3', '2.0']]],
    [' 0 : 1 ,, 5 ,', 2, [['0', '1'], ['5', '']]],
    ['1:2:3', 2, [['1', '2']]],
    ['', 2, []],
  ])('%j in %i columns', (value, columns, rows) => {
    expect(tableRows(value, columns)).toEqual(rows);
  });

  it('writes a whole value back when one cell changes, empty cells kept', () => {
    expect(withTableCell('0, 3:2', 2, 0, 1, '1.5')).toBe('0:1.5, 3:2');
    expect(withTableCell('0, 3:2', 3, 1, 2, '')).toBe('0::, 3:2:');
    expect(withTableCell('0:1', 2, 4, 0, 'x')).toBe('0:1');
  });
});
