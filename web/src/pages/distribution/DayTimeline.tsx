// The band of one scope (the template or one day) on the distribution page:
// one block per slot over the visible range. Dragging moves the whole day,
// a break, or an edge; a click opens the slot editor. While a drag lasts the
// blocks are moved through their styles, once per animation frame, and the
// result is reported once on release.
import { Fragment, memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { formatClock } from '../../model/formatters';
import type { ScopeSlot } from '../../model/gridEditor';
import { applyEdit, dayWithout, type EditResult, type GridEdit } from '../../model/gridEdits';
import { dayLastMin, defaultBreakMin, isBreak, renumberSlots } from '../../model/gridModel';
import { newId } from '../../model/listHelpers';
import { TimeField } from '../../widgets/TimeField';
import { TrashIcon } from '../../widgets/icons';
import {
  blockBox,
  dragThresholdPx,
  ghostId,
  insertionTarget,
  minToPx,
  pointerMinute,
  pxToMin,
  railPoints,
  snapMinute,
  type Geometry,
  type InsertTarget,
} from './timelineGeometry';

export interface DayTimelineProps {
  scopeId: string;
  slots: readonly ScopeSlot[];
  rangeMin: number;
  rangeMax: number;
  snapMin: number;
  blockMinutes?: number | null;
  placingBreak?: boolean;
  onUpsert: (scopeId: string, slot: ScopeSlot) => void;
  onUpsertMany?: (scopeId: string, slots: ScopeSlot[]) => void;
  onRemove: (scopeId: string, id: string) => void;
  onPlacingBreakEnd: () => void;
  // Asked before an edit drops classes it did not delete (a class turned
  // into a break that merges away): `apply` sends the edit. Without it the
  // edit is sent at once.
  onConfirmLoss?: (scopeId: string, classes: ScopeSlot[], apply: () => void) => void;
}

type DragMode = 'shift-chain' | 'move-break' | 'resize-l' | 'resize-r';

interface Drag {
  id: string;
  mode: DragMode;
  startX: number;
  x: number;
  origStart: number;
  origEnd: number;
  moved: boolean;
  ripple: Map<string, readonly [number, number]> | null;
  removedIds: string[];
  // The edit the current proposal stands for; sent on release.
  edit: GridEdit | null;
  lastInsert: number | null;
  lastMerge: string | null;
  frame: number | null;
}

const editorWidthRoom = 336;
const editorHeightRoom = 190;

// A break's name, piece by piece: its words, and "Descanso" (the name of a
// break without one) by its syllables. A narrow block breaks the line
// between pieces only, never inside one; a piece still too wide ends in "…"
// (the block's tooltip names the break).
function BreakName({ name }: { name: string }) {
  const words = name.split(/\s+/).filter((p) => p !== '');
  const unnamed = words.length === 0 || (words.length === 1 && words[0] === 'Descanso');
  const pieces = unnamed ? ['Des', 'canso'] : words;
  return (
    <>
      {pieces.map((p, i) => (
        <Fragment key={i}>
          {!unnamed && i > 0 ? ' ' : null}
          <span className="tl-piece">{p}</span>
        </Fragment>
      ))}
    </>
  );
}

function sameSlots(a: readonly ScopeSlot[], b: readonly ScopeSlot[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  const byId = new Map(b.map((s) => [s.id, s]));
  return a.every((s) => {
    const o = byId.get(s.id);
    return (
      o !== undefined &&
      o.start_min === s.start_min &&
      o.end_min === s.end_min &&
      o.label === s.label &&
      o.kind === s.kind &&
      o.position === s.position
    );
  });
}

export function propsEqual(a: DayTimelineProps, b: DayTimelineProps): boolean {
  return (
    a.scopeId === b.scopeId &&
    a.rangeMin === b.rangeMin &&
    a.rangeMax === b.rangeMax &&
    a.snapMin === b.snapMin &&
    (a.blockMinutes ?? null) === (b.blockMinutes ?? null) &&
    (a.placingBreak ?? false) === (b.placingBreak ?? false) &&
    a.onUpsert === b.onUpsert &&
    a.onUpsertMany === b.onUpsertMany &&
    a.onRemove === b.onRemove &&
    a.onPlacingBreakEnd === b.onPlacingBreakEnd &&
    a.onConfirmLoss === b.onConfirmLoss &&
    sameSlots(a.slots, b.slots)
  );
}

export const DayTimeline = memo(function DayTimeline(props: DayTimelineProps) {
  const { scopeId, slots, rangeMin, rangeMax, snapMin, onUpsert, onUpsertMany, onRemove, onPlacingBreakEnd, onConfirmLoss } = props;
  const blockMinutes = props.blockMinutes ?? null;
  const placingBreak = props.placingBreak ?? false;
  const span = Math.max(1, rangeMax - rangeMin);
  const displayed = useMemo(() => renumberSlots(slots as ScopeSlot[]), [slots]);

  const band = useRef<HTMLDivElement>(null);
  const ghost = useRef<HTMLDivElement>(null);
  const drag = useRef<Drag | null>(null);
  const latest = useRef({ displayed, rangeMin, rangeMax, snapMin, blockMinutes });
  latest.current = { displayed, rangeMin, rangeMax, snapMin, blockMinutes };
  // One edit of this scope, as the grid model rules it: drags preview its
  // result and send it on release, the editor's fields send it at once.
  const edited = (edit: GridEdit) => applyEdit(latest.current.displayed, edit);

  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [draft, setDraft] = useState<ScopeSlot | null>(null);
  const [editorPos, setEditorPos] = useState<{ left: number; top: number } | null>(null);

  // ------------------------------------------------------------ reporting
  const report = useCallback(
    ({ remove, write, lostClasses }: EditResult) => {
      const send = () => {
        for (const id of remove) onRemove(scopeId, id);
        if (write.length === 1) onUpsert(scopeId, write[0]);
        else if (write.length > 1) {
          if (onUpsertMany) onUpsertMany(scopeId, write);
          else for (const s of write) onUpsert(scopeId, s);
        }
      };
      const lost = latest.current.displayed.filter((x) => lostClasses.includes(x.id));
      if (lost.length > 0 && onConfirmLoss) onConfirmLoss(scopeId, lost, send);
      else send();
    },
    [scopeId, onUpsert, onUpsertMany, onRemove, onConfirmLoss],
  );

  // ---------------------------------------------------- direct DOM styling
  const blockEl = (id: string) => document.getElementById('slot-' + id);

  const setTimes = (el: HTMLElement, start: number | null, end: number | null) => {
    const top = el.querySelector<HTMLElement>('.tl-time-top');
    const bot = el.querySelector<HTMLElement>('.tl-time-bot');
    if (top) top.textContent = start === null ? '' : formatClock(start);
    if (bot) bot.textContent = end === null ? '' : formatClock(end);
  };

  const layBlock = (el: HTMLElement, start: number, end: number) => {
    const { rangeMin: lo, rangeMax: hi } = latest.current;
    const box = blockBox(start, end, lo, hi);
    el.style.left = box.left + '%';
    el.style.width = box.width + '%';
    setTimes(el, start, end);
  };

  // The time labels are written here rather than by React, so that a drag
  // can change them without fighting the renderer.
  useLayoutEffect(() => {
    for (const s of displayed) {
      const el = blockEl(s.id);
      if (el) setTimes(el, s.start_min, s.end_min);
    }
  });

  const resetVisuals = useCallback(() => {
    const { displayed: list, rangeMin: lo, rangeMax: hi } = latest.current;
    for (const s of list) {
      const el = blockEl(s.id);
      if (!el) continue;
      const box = blockBox(s.start_min, s.end_min, lo, hi);
      el.style.left = box.left + '%';
      el.style.width = box.width + '%';
      el.style.transform = '';
      el.style.zIndex = '';
      el.classList.remove('tl-away', 'tl-merge-hot', 'tl-lift');
      setTimes(el, s.start_min, s.end_min);
    }
    const b = band.current;
    if (b) {
      b.classList.remove('tl-dragging', 'tl-shifting', 'tl-inserting', 'tl-resizing');
      b.querySelectorAll('.tl-rail.hot').forEach((r) => r.classList.remove('hot'));
    }
    if (ghost.current) ghost.current.style.display = 'none';
  }, []);

  const measure = (): Geometry | null => {
    const b = band.current;
    if (!b) return null;
    const r = b.getBoundingClientRect();
    const { rangeMin: lo, rangeMax: hi } = latest.current;
    return { left: r.left, width: Math.max(1, r.width), span: Math.max(1, hi - lo), rangeMin: lo };
  };
  const geometry = useRef<Geometry | null>(null);

  const showProposal = (list: readonly ScopeSlot[], skip?: string) => {
    for (const s of list) {
      if (s.id === skip || s.start_min === null || s.end_min === null) continue;
      const el = blockEl(s.id);
      if (el) layBlock(el, s.start_min, s.end_min);
    }
  };

  const markMerge = (mergeId: string | null) => {
    for (const s of latest.current.displayed) blockEl(s.id)?.classList.toggle('tl-merge-hot', s.id === mergeId);
  };

  // ------------------------------------------------------------ block drags
  const evaluate = () => {
    const d = drag.current;
    const g = geometry.current;
    if (!d || !g) return;
    d.frame = null;
    const dx = d.x - d.startX;
    if (Math.abs(dx) > dragThresholdPx) d.moved = true;
    if (!d.moved) return;
    const { displayed: list, snapMin: snap } = latest.current;
    const dm = pxToMin(g, dx);
    // Where each row of the proposal stands, by id.
    const placed = (result: readonly ScopeSlot[]) => {
      const out = new Map<string, readonly [number, number]>();
      for (const s of result) if (s.start_min !== null && s.end_min !== null) out.set(s.id, [s.start_min, s.end_min]);
      return out;
    };
    if (d.mode === 'shift-chain') {
      d.edit = { kind: 'shift', delta: snapMinute(d.origStart + dm, snap) - d.origStart };
      const pos = placed(edited(d.edit).slots);
      d.ripple = pos;
      const grabbed = pos.get(d.id);
      const px = minToPx(g, grabbed ? grabbed[0] - d.origStart : 0);
      for (const [id, [s, e]] of pos) {
        const el = blockEl(id);
        if (!el) continue;
        el.style.transform = 'translate(' + px + 'px, -2px)';
        setTimes(el, s, e);
      }
    } else if (d.mode === 'resize-l' || d.mode === 'resize-r') {
      const dur =
        d.mode === 'resize-l'
          ? d.origEnd - snapMinute(d.origStart + dm, snap)
          : snapMinute(d.origEnd + dm, snap) - d.origStart;
      d.edit = { kind: 'resize', id: d.id, edge: d.mode === 'resize-l' ? 'l' : 'r', minutes: dur, minDur: snap };
      const pos = placed(edited(d.edit).slots);
      d.ripple = pos;
      for (const [id, [s, e]] of pos) {
        const el = blockEl(id);
        if (el) layBlock(el, s, e);
      }
    } else {
      const minute = pointerMinute(g, d.x);
      const dragged = list.find((s) => s.id === d.id);
      if (!dragged) return;
      const target = insertionTarget(dayWithout(list, d.id), minute);
      if (target.index !== d.lastInsert || target.mergeId !== d.lastMerge) {
        d.lastInsert = target.index;
        d.lastMerge = target.mergeId;
        d.edit = { kind: 'move-break', id: d.id, index: target.index };
        const { slots: result, remove } = edited(d.edit);
        const ripple = placed(result);
        d.ripple = ripple;
        d.removedIds = remove;
        for (const [id, [s, e]] of ripple) {
          const el = blockEl(id);
          if (el) layBlock(el, s, e);
        }
        blockEl(d.id)?.classList.toggle('tl-away', remove.includes(d.id));
        markMerge(target.mergeId);
      }
      const el = blockEl(d.id);
      const p = d.ripple?.get(d.id);
      if (el && p && !d.removedIds.includes(d.id)) {
        const q = Math.max(-16, Math.min(16, minToPx(g, minute - (p[0] + p[1]) / 2)));
        el.style.transform = 'translate(' + q + 'px, -8px) scale(1.05)';
        el.style.zIndex = '8';
      }
    }
  };

  const endDrag = useRef<() => void>(() => {});

  const onMove = useCallback((e: PointerEvent) => {
    const d = drag.current;
    if (!d) return;
    d.x = e.clientX;
    if (d.frame === null) d.frame = requestAnimationFrame(evaluate);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const onUp = useCallback(() => {
    const d = drag.current;
    if (!d) return;
    if (d.frame !== null) cancelAnimationFrame(d.frame);
    endDrag.current();
    const list = latest.current.displayed;
    if (!d.moved) {
      resetVisuals();
      const slot = list.find((s) => s.id === d.id);
      if (slot && blockEl(d.id)) setSelectedId(d.id);
      return;
    }
    if (d.ripple && d.edit) {
      band.current?.classList.remove('tl-inserting', 'tl-shifting', 'tl-resizing');
      report(edited(d.edit));
    }
    requestAnimationFrame(resetVisuals);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [report, resetVisuals]);

  const onCancel = useCallback(() => {
    const d = drag.current;
    if (!d) return;
    if (d.frame !== null) cancelAnimationFrame(d.frame);
    endDrag.current();
    resetVisuals();
  }, [resetVisuals]);

  endDrag.current = () => {
    drag.current = null;
    window.removeEventListener('pointermove', onMove);
    window.removeEventListener('pointerup', onUp);
    window.removeEventListener('pointercancel', onCancel);
    document.body.classList.remove('vestrano-dragging');
  };

  useEffect(() => () => {
    if (drag.current) {
      if (drag.current.frame !== null) cancelAnimationFrame(drag.current.frame);
      endDrag.current();
    }
  }, []);

  const press = (e: React.PointerEvent, slot: ScopeSlot, mode: DragMode) => {
    e.preventDefault();
    e.stopPropagation();
    if (placingBreak || drag.current) return;
    if (slot.start_min === null || slot.end_min === null) return;
    geometry.current = measure();
    drag.current = {
      id: slot.id,
      mode,
      startX: e.clientX,
      x: e.clientX,
      origStart: slot.start_min,
      origEnd: slot.end_min,
      moved: false,
      ripple: null,
      removedIds: [],
      edit: null,
      lastInsert: null,
      lastMerge: null,
      frame: null,
    };
    const b = band.current;
    b?.classList.add(
      'tl-dragging',
      mode === 'shift-chain' ? 'tl-shifting' : mode === 'move-break' ? 'tl-inserting' : 'tl-resizing',
    );
    if (mode === 'move-break') blockEl(slot.id)?.classList.add('tl-lift');
    document.body.classList.add('vestrano-dragging');
    geometry.current = measure();
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', onCancel);
  };

  // -------------------------------------------------------- break placement
  useEffect(() => {
    if (!placingBreak) return;
    geometry.current = measure();
    const b = band.current;
    b?.classList.add('tl-inserting', 'tl-dragging');
    let frame: number | null = null;
    let x = 0;
    let last: InsertTarget | null = null;
    const targetAt = (clientX: number) => {
      const g = geometry.current;
      const { displayed: list, rangeMin: lo } = latest.current;
      return insertionTarget(list, g ? pointerMinute(g, clientX) : lo);
    };
    const preview = () => {
      frame = null;
      const target = targetAt(x);
      if (last && last.index === target.index && last.mergeId === target.mergeId) return;
      last = target;
      const ghostSlot: ScopeSlot = { id: ghostId, label: '', position: 0, start_min: 0, end_min: defaultBreakMin, kind: 'break' };
      const { slots: result } = edited({ kind: 'place-break', slot: ghostSlot, index: target.index });
      showProposal(result, ghostId);
      b?.querySelectorAll<HTMLElement>('.tl-rail').forEach((r) =>
        r.classList.toggle('hot', target.mergeId === null && r.dataset.index === String(target.index)),
      );
      markMerge(target.mergeId);
      const placed = result.find((s) => s.id === ghostId);
      const gh = ghost.current;
      if (gh) {
        if (placed && target.mergeId === null && placed.start_min !== null && placed.end_min !== null) {
          const box = blockBox(placed.start_min, placed.end_min, latest.current.rangeMin, latest.current.rangeMax);
          gh.style.left = box.left + '%';
          gh.style.width = box.width + '%';
          gh.style.display = '';
        } else gh.style.display = 'none';
      }
    };
    const move = (e: PointerEvent) => {
      x = e.clientX;
      if (frame === null) frame = requestAnimationFrame(preview);
    };
    const up = (e: PointerEvent) => {
      if (!(e.target instanceof Node) || !b?.contains(e.target)) return;
      const target = targetAt(e.clientX);
      const fresh: ScopeSlot = { id: newId('s'), label: 'Descanso', position: 0, start_min: 0, end_min: defaultBreakMin, kind: 'break' };
      report(edited({ kind: 'place-break', slot: fresh, index: target.index }));
      onPlacingBreakEnd();
    };
    const key = (e: KeyboardEvent) => {
      if (e.key === 'Escape') onPlacingBreakEnd();
    };
    const down = (e: PointerEvent) => {
      const t = e.target;
      if (t instanceof Node && b?.contains(t)) return;
      if (t instanceof Element && t.closest('[data-place-break]')) return;
      onPlacingBreakEnd();
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    window.addEventListener('keydown', key);
    window.addEventListener('pointerdown', down);
    return () => {
      if (frame !== null) cancelAnimationFrame(frame);
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
      window.removeEventListener('keydown', key);
      window.removeEventListener('pointerdown', down);
      resetVisuals();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [placingBreak, report, onPlacingBreakEnd, resetVisuals]);

  // ------------------------------------------------------------ slot editor
  useEffect(() => {
    const slot = selectedId === null ? undefined : latest.current.displayed.find((s) => s.id === selectedId);
    setDraft(slot ? { ...slot } : null);
    if (selectedId === null) setEditorPos(null);
  }, [selectedId]);

  useEffect(() => {
    if (selectedId === null) return;
    let frame: number | null = null;
    const place = () => {
      frame = null;
      const el = blockEl(selectedId);
      if (!el) return;
      const r = el.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) return;
      const next = {
        left: Math.min(window.innerWidth - editorWidthRoom, Math.max(12, r.left)),
        top: Math.min(window.innerHeight - editorHeightRoom, r.bottom + 6),
      };
      setEditorPos((old) => (old && old.left === next.left && old.top === next.top ? old : next));
    };
    place();
    const ask = () => {
      if (frame === null) frame = requestAnimationFrame(place);
    };
    window.addEventListener('scroll', ask, true);
    window.addEventListener('resize', ask);
    return () => {
      if (frame !== null) cancelAnimationFrame(frame);
      window.removeEventListener('scroll', ask, true);
      window.removeEventListener('resize', ask);
    };
  }, [selectedId]);

  const closeEditor = () => setSelectedId(null);

  const commitDraft = (d: ScopeSlot) => {
    let out = d;
    if (d.start_min !== null && d.end_min !== null && d.end_min <= d.start_min) out = { ...d, end_min: d.start_min + snapMin };
    onUpsert(scopeId, out);
  };

  const deleteSlot = (id: string) => {
    closeEditor();
    report(edited({ kind: 'delete', id }));
  };

  const changeEdge = (edge: 'l' | 'r', minute: number) => {
    if (!draft) return;
    if (edge === 'l' && draft.end_min === null) return;
    if (edge === 'r' && draft.start_min === null) return;
    const length = edge === 'l' ? (draft.end_min as number) - minute : minute - (draft.start_min as number);
    const settled = edited({ kind: 'resize', id: draft.id, edge, minutes: length, minDur: snapMin });
    const p = settled.slots.find((s) => s.id === draft.id);
    if (p) setDraft({ ...draft, start_min: p.start_min, end_min: p.end_min });
    report(settled);
  };

  const changeKind = (kind: 'slot' | 'break') => {
    if (!draft) return;
    const settled = edited({ kind: 'set-kind', id: draft.id, to: kind, blockMinutes });
    if (settled.write.length === 0 && settled.remove.length === 0) return;
    const kept = settled.slots.find((s) => s.id === draft.id);
    if (!kept) closeEditor();
    else setDraft(kept);
    report(settled);
  };

  // ----------------------------------------------------------------- drawing
  const hours: number[] = [];
  for (let m = rangeMin; m <= rangeMax; m += 60) hours.push(m);
  const rails = placingBreak ? railPoints(displayed) : [];
  const pct = (m: number) => ((m - rangeMin) / span) * 100 + '%';
  const selected = displayed.find((s) => s.id === selectedId);
  const draftIndex = draft ? displayed.findIndex((s) => s.id === draft.id) : -1;
  const edgeSlot = draftIndex === 0 || draftIndex === displayed.length - 1;

  return (
    <div className="day-tl">
      <div
        ref={band}
        className={'timeline' + (placingBreak ? ' tl-placing' : '')}
        style={{ ['--tl-hour' as string]: (60 / span) * 100 + '%', ['--tl-half' as string]: (30 / span) * 100 + '%' }}
      >
        {hours.map((m) => (
          <span key={m} className="tl-tick-label" style={{ left: pct(m) }}>
            {formatClock(m)}
          </span>
        ))}
        {placingBreak && <span className="tl-place-hint">Suelta el descanso entre dos clases</span>}
        {rails.map((r) => (
          <span key={r.index} className="tl-rail" data-index={r.index} style={{ left: pct(r.min) }} />
        ))}
        {placingBreak && (
          <div ref={ghost} className="tl-block tl-break tl-ghost" style={{ display: 'none' }}>
            <div className="tl-block-body">
              <span className="tl-label tl-label-break">Descanso</span>
            </div>
          </div>
        )}
        {displayed.map((s) => {
          const brk = isBreak(s);
          const box = blockBox(s.start_min, s.end_min, rangeMin, rangeMax);
          const handles = brk || blockMinutes === null;
          return (
            <div
              key={s.id}
              id={'slot-' + s.id}
              className={'tl-block' + (brk ? ' tl-break' : '') + (s.id === selectedId ? ' tl-sel' : '')}
              style={{ left: box.left + '%', width: box.width + '%' }}
              title={brk ? (s.label || 'Descanso') + ' · Arrastra para colocar entre clases' : 'Arrastra para mover el día entero'}
            >
              <button
                type="button"
                className="tl-x"
                title="Eliminar hueco"
                onPointerDown={(e) => e.stopPropagation()}
                onClick={() => deleteSlot(s.id)}
              >
                <TrashIcon size={11} />
              </button>
              {handles && <div className="tl-handle tl-handle-l" onPointerDown={(e) => press(e, s, 'resize-l')} />}
              <div className="tl-block-body" onPointerDown={(e) => press(e, s, brk ? 'move-break' : 'shift-chain')}>
                <span className={'tl-label' + (brk ? ' tl-label-break' : '')}>{brk ? <BreakName name={s.label} /> : s.label}</span>
                <span className="tl-time-top" />
                <span className="tl-time-bot" />
              </div>
              {handles && <div className="tl-handle tl-handle-r" onPointerDown={(e) => press(e, s, 'resize-r')} />}
            </div>
          );
        })}
      </div>
      {selected && draft && editorPos &&
        createPortal(
          <>
            <div
              className="tl-popover-overlay"
              onClick={() => {
                commitDraft(draft);
                closeEditor();
              }}
            />
            <div className="tl-popover" style={{ left: editorPos.left, top: editorPos.top }} role="dialog" aria-label="Editar hueco">
              {isBreak(draft) && (
                <input
                  className="field tl-edit-label"
                  placeholder="Descanso"
                  value={draft.label}
                  onChange={(e) => setDraft({ ...draft, label: e.target.value })}
                  onBlur={() => commitDraft(draft)}
                />
              )}
              {blockMinutes !== null && !isBreak(draft) ? (
                <p className="muted tl-edit-hint">
                  {'Modo bloques: el tamaño lo fija «Bloques» (' + blockMinutes + ' min). Arrastra el día o inserta descansos.'}
                </p>
              ) : (
                <div className="tl-edit-row">
                  <label>De</label>
                  <TimeField
                    value={draft.start_min ?? rangeMin}
                    step={snapMin}
                    min={0}
                    max={dayLastMin}
                    ariaLabel="Hora de inicio"
                    onChange={(m) => changeEdge('l', m)}
                  />
                  <label>A</label>
                  <TimeField
                    value={draft.end_min ?? rangeMin}
                    step={snapMin}
                    min={0}
                    max={dayLastMin}
                    ariaLabel="Hora de fin"
                    onChange={(m) => changeEdge('r', m)}
                  />
                </div>
              )}
              <div className="tl-edit-row">
                <select
                  className="field tl-edit-kind"
                  value={draft.kind ?? 'slot'}
                  onChange={(e) => changeKind(e.target.value as 'slot' | 'break')}
                >
                  <option value="slot">Clase (computa)</option>
                  <option value="break" disabled={edgeSlot}>
                    Descanso (no computa)
                  </option>
                </select>
                <button type="button" className="btn btn-ghost btn-sm" onClick={() => deleteSlot(draft.id)}>
                  Eliminar
                </button>
              </div>
            </div>
          </>,
          document.body,
        )}
    </div>
  );
}, propsEqual);
