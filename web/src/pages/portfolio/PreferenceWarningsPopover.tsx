// The "· N avisos" link of a card and its popover listing the broken
// preferences, largest count first, placed under the link or above it.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { qualityTotal, type QualityMap } from '../../model/generationTexts';
import { preferenceLabels } from '../../model/hints';
import { popoverPosition } from '../../model/portfolio';

export function PreferenceWarningsPopover({ quality }: { quality: QualityMap }) {
  const [open, setOpen] = useState(false);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  const wrapRef = useRef<HTMLSpanElement>(null);
  const btnRef = useRef<HTMLButtonElement>(null);
  const popRef = useRef<HTMLDivElement>(null);
  const total = qualityTotal(quality);
  const rows = Object.entries(quality ?? {})
    .map(([key, v], i) => ({ key, count: Number(v?.count ?? 0), i }))
    .filter((r) => r.count > 0)
    .sort((a, b) => b.count - a.count || a.i - b.i);

  useLayoutEffect(() => {
    if (!open) {
      setPos(null);
      return;
    }
    const b = btnRef.current?.getBoundingClientRect();
    const p = popRef.current?.getBoundingClientRect();
    if (b && p) setPos(popoverPosition(b, { width: p.width, height: p.height }, window.innerHeight));
  }, [open]);

  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      const t = e.target as Node;
      if (wrapRef.current?.contains(t) || popRef.current?.contains(t)) return;
      setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('mousedown', onDown);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  return (
    <span className="avisos-wrap" ref={wrapRef} onClick={(e) => e.stopPropagation()}>
      <button
        type="button"
        ref={btnRef}
        className="avisos-btn"
        title="Preferencias incumplidas — ver detalle"
        onClick={() => setOpen((o) => !o)}
      >
        {'· ' + total + ' avisos'}
      </button>
      {open &&
        createPortal(
          <div
            ref={popRef}
            className="avisos-popover"
            role="dialog"
            style={pos ? { left: pos.left, top: pos.top } : { left: 0, top: 0, visibility: 'hidden' }}
            onClick={(e) => e.stopPropagation()}
          >
            <div className="avisos-pop-head">{total + ' avisos de preferencias'}</div>
            {rows.length === 0 ? (
              <p className="muted">Sin incumplimientos.</p>
            ) : (
              <ul className="avisos-list">
                {rows.map((r) => (
                  <li key={r.key}>
                    <span>{preferenceLabels[r.key] ?? r.key}</span>
                    <span className="avisos-count">{r.count}</span>
                  </li>
                ))}
              </ul>
            )}
          </div>,
          document.body,
        )}
    </span>
  );
}
