import { expect, it } from 'vitest';
import { bubblePlace } from './bubblePlace';

const view = { width: 1000, height: 600 };
const small = { width: 200, height: 80 };
const anchor = (left: number, top: number) => ({ left, top, width: 16, height: 16 });

it.each([
  ['room all round: under the anchor, centred', anchor(492, 100), small, { left: 400, top: 123, above: false, arrowX: 100 }],
  ['near the left edge: kept 8 px in, the arrow near the anchor', anchor(0, 100), small, { left: 8, top: 123, above: false, arrowX: 12 }],
  ['near the right edge: kept 8 px in', anchor(980, 100), small, { left: 792, top: 123, above: false, arrowX: 188 }],
  ['on the last row of a table: above the anchor', anchor(492, 560), small, { left: 400, top: 473, above: true, arrowX: 100 }],
  ['no room below nor above: below', anchor(492, 40), { width: 200, height: 560 }, { left: 400, top: 63, above: false, arrowX: 100 }],
])('%s', (_, a, bubble, place) => {
  expect(bubblePlace(a, bubble, view)).toEqual(place);
});
