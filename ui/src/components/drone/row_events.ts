// These elements sit inside table rows and cards whose own click, Enter or
// Space opens something else; their events stop with them. Other keys
// (Escape closing a drawer) go on.

interface Stoppable {
  stopPropagation(): void;
}

export function stopClick(event: Stoppable): void {
  event.stopPropagation();
}

export function stopActivation(event: Stoppable & { key: string }): void {
  if (event.key === 'Enter' || event.key === ' ') event.stopPropagation();
}
