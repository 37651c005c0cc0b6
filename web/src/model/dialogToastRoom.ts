// Room for the toasts beside an open dialog. Toasts are drawn above every
// dialog; in a small window the lane they stack in at the right reaches into
// a centred dialog and covers its buttons. A dialog whose card they would
// cover is moved left, out of their lane, as far as the window allows; one
// they do not reach stays centred. Pure geometry: the padding its overlay
// takes on its right.
export interface Span {
  top: number;
  bottom: number;
}

export interface Lane extends Span {
  // The left edge of the toasts.
  left: number;
}

// The least distance between a card and the toasts, and between a card and
// the window's left edge.
export const toastGap = 16;

// `card`: the card's width and its top and bottom (which do not change when
// it moves sideways); `toasts`: where the toasts shown lie, or null.
export function dialogToastRoom(viewWidth: number, card: Span & { width: number }, toasts: Lane | null): number {
  if (!toasts) return 0;
  const centredRight = (viewWidth + card.width) / 2;
  const meets =
    centredRight + toastGap > toasts.left && card.top < toasts.bottom + toastGap && toasts.top - toastGap < card.bottom;
  if (!meets) return 0;
  // Centred in what the padding leaves, the card's right edge is
  // (viewWidth - padding + width) / 2.
  const needed = viewWidth + card.width - 2 * (toasts.left - toastGap);
  const most = viewWidth - card.width - 2 * toastGap;
  return Math.max(0, Math.min(needed, most));
}
