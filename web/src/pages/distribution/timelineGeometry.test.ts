import { describe, expect, it } from 'vitest';
import { blockBox, insertionTarget, pointerMinute, railPoints, snapMinute } from './timelineGeometry';
import { dayWithout } from '../../model/gridEdits';
import { gridRow as s } from '../../testing/snapshots';

// 08:00–09:00, 09:00–10:00, break 10:00–10:30, 10:30–11:30, 11:30–12:30
const day = [s('a', 480, 540), s('b', 540, 600), s('x', 600, 630, 'break'), s('c', 630, 690), s('d', 690, 750)];

describe('insertion target', () => {
  it.each([
    ['inside the break merges into it', 615, { index: 2, mergeId: 'x' }],
    ['near 09:00 goes between the 1st and 2nd', 545, { index: 1, mergeId: null }],
    ['near the end takes the last point, never the end', 760, { index: 4, mergeId: null }],
    ['before the day takes the first point, never the start', 300, { index: 1, mergeId: null }],
  ])('%s', (_, minute, target) => {
    expect(insertionTarget(day, minute)).toEqual(target);
  });

  it('halfway between two points takes the earlier one', () => {
    expect(insertionTarget([s('a', 600, 630), s('b', 630, 660), s('c', 660, 690)], 645)).toEqual({ index: 1, mergeId: null });
  });

  it('no insertion point gives the end of the list', () => {
    expect(insertionTarget([s('a', 480, 540)], 500)).toEqual({ index: 1, mergeId: null });
  });
});

describe('insertion target beside a hole, over the rows where they are drawn', () => {
  // 08:00–09:00, a hole, 09:30–10:30, break 10:30–10:45, a hole, 11:00–12:00, a hole, break 12:10–12:30, 12:30–13:30
  const holed = [
    s('a', 480, 540),
    s('b', 570, 630),
    s('x', 630, 645, 'break'),
    s('c', 660, 720),
    s('y', 730, 750, 'break'),
    s('d', 750, 810),
  ];
  it.each([
    ['in the hole between two classes goes there', 550, { index: 1, mergeId: null }],
    ['in the hole after a break merges into it', 650, { index: 3, mergeId: 'x' }],
    ['in the hole before a break merges into it', 725, { index: 4, mergeId: 'y' }],
    ['inside a break merges into it', 640, { index: 2, mergeId: 'x' }],
    ['past the last class takes the nearest place, never the end', 830, { index: 1, mergeId: null }],
  ])('%s', (_, minute, target) => {
    expect(insertionTarget(holed, minute)).toEqual(target);
  });

  it('a rail stands where the earlier class ends, at the start of the hole a break would fill', () => {
    expect(railPoints(holed)).toEqual([{ index: 1, min: 540 }]);
  });
});

describe('the target of a dragged break counts over the day as its removal leaves it', () => {
  // 08:15–09:35, break 09:35–10:05, 10:05–11:05, 11:05–12:05, break 12:05–12:35, 12:35–13:35
  const day2 = [s('a', 495, 575), s('p', 575, 605, 'break'), s('b', 605, 665), s('c', 665, 725), s('q', 725, 755, 'break'), s('d', 755, 815)];
  it.each([
    ['a break followed by a class: the rows after it close up, so 11:50 lies in the other break', 'p', 710, { index: 3, mergeId: 'q' }],
    ['its own place is the place it leaves', 'p', 590, { index: 1, mergeId: null }],
  ])('%s', (_, id, minute, target) => {
    expect(insertionTarget(dayWithout(day2, id), minute)).toEqual(target);
  });

  it('a break followed by a hole leaves the rows where they are: the hole takes its place', () => {
    const holed = [s('a', 540, 600), s('r', 600, 630, 'break'), s('b', 660, 720), s('c', 720, 780)];
    expect(dayWithout(holed, 'r').map((x) => [x.id, x.start_min, x.end_min])).toEqual([['a', 540, 600], ['b', 660, 720], ['c', 720, 780]]);
  });
});

describe('geometry', () => {
  const g = { left: 100, width: 600, span: 300, rangeMin: 450 };
  it.each([
    [100, 450],
    [400, 600],
    [50, 450],
    [900, 750],
  ])('x %i is minute %i', (x, m) => expect(pointerMinute(g, x)).toBe(m));

  it.each([
    [547, 15, 540],
    [547.5, 15, 555],
    [497, 5, 495],
    [497.5, 5, 500],
  ])('%f snapped to %i is %i', (m, snap, out) => expect(snapMinute(m, snap)).toBe(out));

  it('a block without times sits at the range start, an hour long; never narrower than 2 %', () => {
    expect(blockBox(null, null, 450, 750)).toEqual({ left: 0, width: 20 });
    expect(blockBox(500, 501, 450, 750).width).toBe(2);
  });
});
