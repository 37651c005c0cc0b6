// The step of the drag's edge scrolling along one axis: nothing in the
// middle, faster towards either edge, full speed just past it, nothing far
// outside; a part in sight too short for two zones shares it in thirds.
import { describe, expect, it } from 'vitest';
import { edgeStep, edgeZonePx, maxStepPx } from './edgeScroll';

describe('edgeStep over a part in sight from 100 to 600', () => {
  it.each([
    ['the middle', 350, 0],
    ['just inside the zone at the start', 100 + edgeZonePx - 1, -Math.ceil(maxStepPx / edgeZonePx)],
    ['at the start edge', 100, -maxStepPx],
    ['half way into the end zone', 600 - edgeZonePx / 2, maxStepPx / 2],
    ['at the end edge', 600, maxStepPx],
    ['past the end by less than a zone', 600 + edgeZonePx - 1, maxStepPx],
    ['far past the end', 600 + edgeZonePx + 1, 0],
    ['far before the start', 100 - edgeZonePx - 1, 0],
  ])('%s', (_, pos, step) => {
    expect(edgeStep(pos, 100, 600)).toBe(step);
  });

  it('a part 60 px high scrolls only from its outer thirds', () => {
    expect(edgeStep(130, 100, 160)).toBe(0);
    expect(edgeStep(105, 100, 160)).toBeLessThan(0);
    expect(edgeStep(155, 100, 160)).toBeGreaterThan(0);
  });

  it('nothing in sight: no step', () => {
    expect(edgeStep(100, 100, 100)).toBe(0);
  });
});
