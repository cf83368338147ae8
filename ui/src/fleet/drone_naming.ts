// Names and ids the interface makes up for drones it knows only by key or by
// address: stable across runs, so a drone keeps its name until the user
// gives it one.

const FNV_OFFSET = 2166136261;
const FNV_PRIME = 16777619;
const NAME_MIX = 2654435769;

const NAME_WORDS = [
  'Falcon', 'Osprey', 'Kestrel', 'Harrier', 'Condor', 'Merlin', 'Talon', 'Raven',
  'Shrike', 'Petrel', 'Skua', 'Kite', 'Vector', 'Vertex', 'Apex', 'Delta',
  'Rotor', 'Pylon', 'Nimbus', 'Zenith', 'Comet', 'Vulcan', 'Beacon', 'Lancer',
] as const;

/** 32-bit FNV-1a over the UTF-16 code units of `text`, continuing from `hash`. */
export function fnv1a(text: string, hash: number = FNV_OFFSET): number {
  let h = hash >>> 0;
  for (let i = 0; i < text.length; i += 1) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, FNV_PRIME) >>> 0;
  }
  return h;
}

/** "Word-NNN" from the hexadecimal digits of `input`; the input itself when it has none. */
export function generatedName(input: string): string {
  const digits = input.toLowerCase().replace(/[^0-9a-f]/g, '');
  if (digits === '') return input === '' ? 'Drone' : input;
  const hash = fnv1a(digits);
  const word = NAME_WORDS[hash % NAME_WORDS.length] as string;
  const number = (Math.imul((hash ^ NAME_MIX) >>> 0, FNV_PRIME) >>> 0) % 1000;
  return `${word}-${String(number).padStart(3, '0')}`;
}

/** 32 hexadecimal characters standing in for a key while only the address is known. */
export function addressHash(address: string): string {
  let hash = FNV_OFFSET;
  let out = '';
  for (let i = 0; i < 4; i += 1) {
    hash = fnv1a(`${address}:${i}`, hash);
    out += hash.toString(16).padStart(8, '0');
  }
  return out;
}
