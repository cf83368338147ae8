// The short name of a cloud build as the pages show it: the service's build
// names often carry a date or a time stamp in front, or the short name in
// brackets at the end.

const BRACKETED_TAIL = /\(([^()]*)\)\s*$/;
const STAMPED = /^[A-Z][a-z]{2}\s+\d{1,2}\s+\d{4}\s+\d{2}:\d{2}:\d{2}\s+([\s\S]+)$/;
const DATED = /^\d{4}-\d{2}-\d{2}[-\s]+([\s\S]+)$/;

export function cleanBuildName(name: string): string {
  const trimmed = name.trim();
  const bracketed = BRACKETED_TAIL.exec(trimmed)?.[1];
  if (bracketed !== undefined && bracketed.trim() !== '') return bracketed.trim();
  const stamped = STAMPED.exec(trimmed)?.[1];
  if (stamped !== undefined) return stamped.trim();
  const dated = DATED.exec(trimmed)?.[1];
  if (dated !== undefined) return dated.trim();
  return trimmed;
}
