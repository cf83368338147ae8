/**
 * The avatar letters for a signed-in address: the first letters of the first
 * two pieces of the part before "@" split at dots, underscores and hyphens
 * ("jane.doe@…" gives "JD"), else its first two characters, else "OP".
 * Empty pieces (a leading or doubled separator) do not count.
 */
export function initialsOf(email: string): string {
  const local = email.split('@')[0] ?? '';
  const pieces = local.split(/[._-]/).filter((piece) => piece !== '');
  const [first, second] = pieces;
  if (first === undefined) return 'OP';
  if (second !== undefined) return (first.charAt(0) + second.charAt(0)).toUpperCase();
  return first.slice(0, 2).toUpperCase();
}
