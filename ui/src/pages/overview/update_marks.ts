// The page's own timing of a fleet update: from the render that takes a new
// fleet list to its rows being in the document. Benchmarks read the measures.

import { useLayoutEffect, useRef } from 'react';

export const FLEET_UPDATE_MEASURE = 'overview:fleet-update';
const START_MARK = 'overview:fleet-update:start';
// Polls arrive every few seconds for as long as the page is open; old measures go.
const KEPT_MEASURES = 1_000;

function timeline(): Performance | null {
  const clock = globalThis.performance;
  return clock !== undefined && typeof clock.mark === 'function' && typeof clock.measure === 'function' ? clock : null;
}

/** Marks each render with a new `list` and measures up to its commit. */
export function useUpdateMarks(list: unknown): void {
  const seen = useRef<unknown>(null);
  const clock = timeline();
  if (clock !== null && seen.current !== list) {
    seen.current = list;
    clock.mark(START_MARK);
  }
  useLayoutEffect(() => {
    if (clock === null || clock.getEntriesByName(START_MARK, 'mark').length === 0) return;
    clock.measure(FLEET_UPDATE_MEASURE, START_MARK);
    clock.clearMarks(START_MARK);
    if (clock.getEntriesByName(FLEET_UPDATE_MEASURE, 'measure').length > KEPT_MEASURES) clock.clearMeasures(FLEET_UPDATE_MEASURE);
  }, [list, clock]);
}
