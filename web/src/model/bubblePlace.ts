// Where a tooltip bubble goes in the window: under its anchor and centred on
// it, kept inside the window; above the anchor when there is no room below
// and there is room above. The arrow points at the anchor's centre.
export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface BubblePlace {
  left: number;
  top: number;
  above: boolean;
  // The arrow's distance from the bubble's left edge.
  arrowX: number;
}

// Distance from the anchor and the least distance from the window's edges.
export const bubbleGap = 7;
export const windowMargin = 8;
// How near the arrow may come to the bubble's rounded corners.
const arrowInset = 12;

export function bubblePlace(anchor: Rect, bubble: { width: number; height: number }, view: { width: number; height: number }): BubblePlace {
  const centre = anchor.left + anchor.width / 2;
  const maxLeft = Math.max(windowMargin, view.width - windowMargin - bubble.width);
  const left = Math.min(Math.max(centre - bubble.width / 2, windowMargin), maxLeft);
  const below = anchor.top + anchor.height + bubbleGap;
  const aboveTop = anchor.top - bubbleGap - bubble.height;
  const above = below + bubble.height > view.height - windowMargin && aboveTop >= windowMargin;
  const arrowX = Math.min(Math.max(centre - left, arrowInset), Math.max(arrowInset, bubble.width - arrowInset));
  return { left, top: above ? aboveTop : below, above, arrowX };
}
