import { describe, expect, it } from 'vitest';
import { createTrailOverlay, drawTrailLines } from './trail_lines';

const pointsOf = (svg: SVGSVGElement) => [...svg.children].map((line) => line.getAttribute('points'));

describe('drawTrailLines', () => {
  it('keeps the lines it has and only adds or removes the difference', () => {
    const svg = createTrailOverlay();
    drawTrailLines(svg, ['0,0 1,1', '2,2 3,3', '4,4 5,5']);
    expect(pointsOf(svg)).toEqual(['0,0 1,1', '2,2 3,3', '4,4 5,5']);
    expect([...svg.children].every((line) => line.tagName === 'polyline' && line.getAttribute('class') === 'map-trails__line')).toBe(true);
    const [first, second] = [...svg.children];

    drawTrailLines(svg, ['9,9 8,8', '2,2 3,3']);
    expect(pointsOf(svg)).toEqual(['9,9 8,8', '2,2 3,3']);
    expect(svg.children[0]).toBe(first);
    expect(svg.children[1]).toBe(second);

    drawTrailLines(svg, ['1,2 3,4', '5,6 7,8', '0,1 2,3', '4,5 6,7']);
    expect(pointsOf(svg)).toEqual(['1,2 3,4', '5,6 7,8', '0,1 2,3', '4,5 6,7']);
    expect(svg.children[0]).toBe(first);

    drawTrailLines(svg, []);
    expect(svg.childElementCount).toBe(0);
  });
});
