// Readable names of workspaces the service named after their own code, such
// as "north-field_1234567", which reads "North Field".

const NUMBERED_TAIL = /[-_]\d{6,}\s*$/;
const SEPARATORS = /[-_\s]+/;

function capitalised(piece: string): string {
  const [first = '', ...rest] = [...piece];
  return first.toUpperCase() + rest.join('').toLowerCase();
}

/** The name to show for a workspace: its own name, unless that is just its code. */
export function readableWorkspaceName(code: string, name: string): string {
  if (name !== code) return name;
  const pieces = code.replace(NUMBERED_TAIL, '').split(SEPARATORS).filter((piece) => piece !== '');
  return pieces.length === 0 ? code : pieces.map(capitalised).join(' ');
}
