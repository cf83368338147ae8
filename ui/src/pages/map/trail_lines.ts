// The trajectory overlay and its lines, kept from one drawing to the next: each
// update and each move of the view gives the lines new points, and making
// hundreds of SVG elements anew every time only fed the collector.

const SVG = 'http://www.w3.org/2000/svg';
const LINE_CLASS = 'map-trails__line';

/** The overlay's own element, hidden from assistive technology (the markers carry the names). */
export function createTrailOverlay(): SVGSVGElement {
  const overlay = document.createElementNS(SVG, 'svg');
  overlay.setAttribute('class', 'map-trails');
  overlay.setAttribute('aria-hidden', 'true');
  return overlay;
}

/** Leaves `overlay` with one polyline per entry of `lines` (their `points`), reusing the ones it has. */
export function drawTrailLines(overlay: SVGSVGElement, lines: readonly string[]): void {
  while (overlay.childElementCount > lines.length) overlay.lastElementChild?.remove();
  lines.forEach((points, index) => {
    let line = overlay.children.item(index);
    if (line === null) {
      line = document.createElementNS(SVG, 'polyline');
      line.setAttribute('class', LINE_CLASS);
      overlay.appendChild(line);
    }
    if (line.getAttribute('points') !== points) line.setAttribute('points', points);
  });
}
