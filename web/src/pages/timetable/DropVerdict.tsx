// The last drop's verdict on the timetable page (a refused move, or the
// preferences a move would break, with its button), drawn in the page's
// flow above the timetable so that it never lies over a cell; the grid's
// scrolling box gives up the room it takes. It goes with the page.
import { useEffect, useLayoutEffect, useRef } from 'react';
import { useAppState, useDropVerdict } from '../../store';

// The room the verdict takes, read by the grid's height rule.
export const verdictRoomProperty = '--tt-verdict-h';

export function DropVerdictBox() {
  const { verdict, dismiss } = useDropVerdict();
  const { snapshot } = useAppState();
  const box = useRef<HTMLDivElement>(null);
  // Leaving "Horario" leaves no verdict behind for a later visit.
  useEffect(() => () => dismiss(), [dismiss]);
  // A verdict is about the timetable it was checked on (the store drops it
  // when another becomes active; this covers the render in between).
  const active = snapshot?.project.active_schedule_id ?? null;
  const shown = verdict && verdict.scheduleId === active ? verdict : null;
  const seq = shown?.seq ?? null;

  useLayoutEffect(() => {
    const el = box.current;
    const host = el?.parentElement;
    if (!el || !host) return;
    const keepRoom = () => {
      const cs = getComputedStyle(el);
      const room = el.offsetHeight + (parseFloat(cs.marginTop) || 0) + (parseFloat(cs.marginBottom) || 0);
      host.style.setProperty(verdictRoomProperty, room + 'px');
    };
    keepRoom();
    // The page may be scrolled down to the grid: the new verdict comes into sight.
    el.scrollIntoView?.({ block: 'nearest' });
    const watch = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(keepRoom);
    watch?.observe(el);
    return () => {
      watch?.disconnect();
      host.style.removeProperty(verdictRoomProperty);
    };
  }, [seq]);

  if (!shown) return null;
  return (
    <div
      ref={box}
      className={'tt-verdict ' + shown.kind}
      role={shown.kind === 'refused' ? 'alert' : 'status'}
      data-verdict-seq={shown.seq}
    >
      <div className="tt-verdict-body">
        <div className="tt-verdict-text">{shown.text}</div>
        {shown.description && <div className="tt-verdict-desc">{shown.description}</div>}
      </div>
      <div className="tt-verdict-actions">
        {shown.action && (
          <button type="button" className="btn btn-sm tt-verdict-btn" onClick={shown.action.run}>
            {shown.action.label}
          </button>
        )}
        <button type="button" className="btn btn-sm btn-ghost tt-verdict-close" aria-label="Cerrar" onClick={dismiss}>
          ✕
        </button>
      </div>
    </div>
  );
}
