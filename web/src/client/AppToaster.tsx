// The single host of toast notifications: renders what it wraps, then the
// toast service's host with the application's settings, and keeps the open
// dialogs clear of the toasts.
import { useEffect, type ReactNode } from 'react';
import { Toaster } from 'sonner';
import { dialogToastRoom, type Lane } from '../model/dialogToastRoom';

// Toasts stack from the bottom right corner: at the top right they sat over
// "⚡ Generar" and the timetable's day headers, which are always in sight.
// They start above the working chip and the repair-search chip that share
// that corner. A drop's verdict is no toast: the timetable page shows it
// above the grid, so nothing waiting for an answer lies over the week.
export const toastPosition = 'bottom-right';
export const toastOffset = { bottom: 72, right: 16 };

// The overlays of the page's dialogs; each holds its card as its first child.
const dialogOverlays = '.modal-overlay, .rc-overlay';

// The room between stacked toasts (the toast service's own).
const stackGap = 14;

// Where the toasts shown lie when at rest, or null when none is. Read from
// the layout, not from what is drawn: a toast slides in, and the stack
// folds and unfolds, by transforms that only run while the window draws
// frames, so the place where they will rest is known at once. Each stack
// rises from its list's foot, as tall as its toasts unfolded.
function toastLane(): Lane | null {
  let lane: Lane | null = null;
  for (const list of document.querySelectorAll<HTMLElement>('[data-sonner-toaster]')) {
    const shown = [...list.querySelectorAll<HTMLElement>('[data-sonner-toast]:not([data-removed="true"])')];
    if (shown.length === 0) continue;
    const foot = list.getBoundingClientRect();
    const height = shown.reduce((sum, t) => sum + t.offsetHeight, 0) + stackGap * (shown.length - 1);
    const top = foot.bottom - height;
    lane = lane
      ? { left: Math.min(lane.left, foot.left), top: Math.min(lane.top, top), bottom: Math.max(lane.bottom, foot.bottom) }
      : { left: foot.left, top, bottom: foot.bottom };
  }
  return lane;
}

// Toasts are drawn above the dialogs (a dialog's outcome is often a toast),
// so in a small window a toast would lie over a centred dialog's buttons for
// as long as it is shown: the card moves aside while the toasts would cover
// it, and back when they have gone. Placed again whenever the page's
// elements change (a toast or a dialog comes or goes) and when the window
// is resized.
function useDialogsClearOfToasts() {
  useEffect(() => {
    const place = () => {
      const overlays = document.querySelectorAll<HTMLElement>(dialogOverlays);
      if (overlays.length === 0) return;
      const lane = toastLane();
      for (const overlay of overlays) {
        const card = overlay.firstElementChild;
        if (!(card instanceof HTMLElement)) continue;
        const r = card.getBoundingClientRect();
        const room = dialogToastRoom(window.innerWidth, { width: card.offsetWidth, top: r.top, bottom: r.bottom }, lane);
        const padding = room > 0 ? room + 'px' : '';
        if (overlay.style.paddingRight !== padding) overlay.style.paddingRight = padding;
      }
    };
    const watch = new MutationObserver(place);
    // A toast on its way out is marked before it goes.
    watch.observe(document.body, { childList: true, subtree: true, attributes: true, attributeFilter: ['data-removed'] });
    window.addEventListener('resize', place);
    return () => {
      watch.disconnect();
      window.removeEventListener('resize', place);
    };
  }, []);
}

export function AppToaster({ children }: { children?: ReactNode }) {
  useDialogsClearOfToasts();
  return (
    <>
      {children}
      <Toaster
        position={toastPosition}
        offset={toastOffset}
        richColors
        closeButton
        duration={5000}
        toastOptions={{ style: { maxWidth: 380 } }}
      />
    </>
  );
}

export { toast } from 'sonner';
