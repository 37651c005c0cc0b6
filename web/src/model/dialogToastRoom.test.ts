import { expect, it } from 'vitest';
import { dialogToastRoom } from './dialogToastRoom';

// The about box's card at 960 × 600 and at 1366 × 768, and the failed
// update check's toast in the bottom right corner as the page lays them out.
// Moved, the card at 960 is centred in 960 - 336 = 624 px: 52 to 572, the
// toasts from 588.
const about = { width: 520, top: 138, bottom: 462 };
const errorToast = (viewWidth: number, top: number, bottom: number) => ({ left: viewWidth - 16 - 356, top, bottom });

it.each([
  ['no toast: centred', 960, about, null, 0],
  ['960 wide, the toast over the buttons: out of its lane', 960, about, errorToast(960, 363, 528), 336],
  ['a toast that ends above the card, less than the gap away: moved', 960, about, errorToast(960, 20, 130), 336],
  ['a toast further above the card than the gap: centred', 960, about, errorToast(960, 20, 100), 0],
  ['a toast under the card: centred', 960, about, errorToast(960, 490, 528), 0],
  ['1366 wide: the card does not reach the lane', 1366, { width: 520, top: 222, bottom: 546 }, errorToast(1366, 440, 696), 0],
  ['a card too wide to leave the lane: kept 16 px from the left edge', 960, { width: 800, top: 100, bottom: 500 }, errorToast(960, 363, 528), 960 - 800 - 32],
  ['a narrow card just clear of the lane: centred', 1136, { width: 360, top: 200, bottom: 400 }, errorToast(1136, 300, 500), 0],
])('%s', (_, viewWidth, card, toasts, padding) => {
  expect(dialogToastRoom(viewWidth, card, toasts)).toBe(padding);
});

it('the moved card ends the gap away from the toasts', () => {
  const toasts = errorToast(1024, 463, 628);
  const padding = dialogToastRoom(1024, about, toasts);
  expect((1024 - padding + about.width) / 2).toBe(toasts.left - 16);
});
