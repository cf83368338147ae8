import type { CSSProperties } from 'react';

export const VIEW_WIDTH = 960;
export const VIEW_HEIGHT = 540;
export const GRID_PX = 96;
/** The ground scrolls this many pixels a second per metre a second of ground speed. */
export const SCROLL_PER_MS = 4;

// Far larger than the view, so that turning it to any heading leaves no corner bare.
const GRID_SPAN = 1536;

const BLOCKS: readonly { x: number; y: number; w: number; h: number; delay: number }[] = [
  { x: 150, y: 110, w: 70, h: 34, delay: 0 },
  { x: 690, y: 160, w: 54, h: 54, delay: -3 },
  { x: 300, y: 380, w: 96, h: 28, delay: -6 },
  { x: 760, y: 400, w: 40, h: 60, delay: -9 },
];

/** Seconds for the ground to scroll one grid square; null when it stands still. */
export function scrollSeconds(speedMs: number | null): number | null {
  if (speedMs === null || !Number.isFinite(speedMs) || speedMs <= 0) return null;
  return GRID_PX / (SCROLL_PER_MS * speedMs);
}

/**
 * What the video shows without a camera host to ask: a dark 960 × 540 view,
 * the ground's grid turned to the drone's heading and scrolling with its
 * speed, a few drifting blocks and a cross at the centre. Drawn and moved
 * by the style sheet alone, so nothing runs once it is gone.
 */
export function FeedPlaceholder({ headingDeg, speedMs }: { headingDeg: number | null; speedMs: number | null }) {
  const seconds = scrollSeconds(speedMs);
  const ground: CSSProperties = seconds === null ? { animation: 'none' } : { animationDuration: `${seconds}s` };
  const half = GRID_SPAN / 2;
  return (
    <svg
      className="feed-placeholder"
      viewBox={`0 0 ${VIEW_WIDTH} ${VIEW_HEIGHT}`}
      width={VIEW_WIDTH}
      height={VIEW_HEIGHT}
      aria-hidden="true"
      data-testid="feed-placeholder"
    >
      <defs>
        <pattern id="feed-placeholder-grid" width={GRID_PX} height={GRID_PX} patternUnits="userSpaceOnUse">
          <path d={`M ${GRID_PX} 0 L 0 0 0 ${GRID_PX}`} className="feed-placeholder__line" />
        </pattern>
      </defs>
      <rect width={VIEW_WIDTH} height={VIEW_HEIGHT} className="feed-placeholder__sky" />
      <g transform={`rotate(${headingDeg ?? 0} ${VIEW_WIDTH / 2} ${VIEW_HEIGHT / 2})`}>
        <rect
          className="feed-placeholder__ground"
          x={VIEW_WIDTH / 2 - half}
          y={VIEW_HEIGHT / 2 - half}
          width={GRID_SPAN}
          height={GRID_SPAN}
          fill="url(#feed-placeholder-grid)"
          style={ground}
        />
      </g>
      {BLOCKS.map((block) => (
        <rect
          key={`${block.x}-${block.y}`}
          className="feed-placeholder__block"
          x={block.x}
          y={block.y}
          width={block.w}
          height={block.h}
          rx={4}
          style={{ animationDelay: `${block.delay}s` }}
        />
      ))}
      <g className="feed-placeholder__cross">
        <line x1={VIEW_WIDTH / 2 - 18} y1={VIEW_HEIGHT / 2} x2={VIEW_WIDTH / 2 + 18} y2={VIEW_HEIGHT / 2} />
        <line x1={VIEW_WIDTH / 2} y1={VIEW_HEIGHT / 2 - 18} x2={VIEW_WIDTH / 2} y2={VIEW_HEIGHT / 2 + 18} />
      </g>
    </svg>
  );
}
