// Release versions such as "1.10.2" or "v1.10": numeric pieces separated by dots.

function pieces(version: string): number[] | null {
  const parts = version.trim().replace(/^v/, '').split('.');
  const numbers: number[] = [];
  for (const part of parts) {
    if (!/^\d+$/.test(part)) return null;
    numbers.push(Number(part));
  }
  return numbers;
}

/**
 * Whether `candidate` is a newer version than `current`. A missing piece
 * counts as 0; a version with a piece that is not a number is never newer.
 */
export function isNewerVersion(candidate: string, current: string): boolean {
  const a = pieces(candidate);
  const b = pieces(current);
  if (a === null || b === null) return false;
  for (let i = 0; i < Math.max(a.length, b.length); i += 1) {
    const x = a[i] ?? 0;
    const y = b[i] ?? 0;
    if (x !== y) return x > y;
  }
  return false;
}
