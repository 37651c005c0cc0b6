// The week of one group, teacher or room in one timetable: day columns on a
// time axis, each period a block. On an editable grid a session is dragged
// to another cell (or onto another session, to swap) and locked with its
// button; the drag lives in refs and the ghost moves by transform, so the
// grid is drawn again only when the hovered cell changes.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { toast } from '../../client/AppToaster';
import type { Period } from '../../client/records';
import { formatClock } from '../../model/formatters';
import {
  blockBox,
  cellKey,
  cellTexts,
  colorStyle,
  type BlockBox,
  type CellTexts,
  hourRange,
  lookups,
  shownSessions,
  timetableGeometry,
  type TimetableData,
  type ViewKind,
} from '../../model/timetableData';
import { holdTitlesForDrag } from './dragTitles';
import { shortPersonName } from '../../model/shortNames';
import { edgeScroll } from './edgeScroll';

export interface TimetableGridProps {
  view: ViewKind;
  resourceId: string | null;
  data: TimetableData;
  readOnly?: boolean;
  gridLocked?: boolean;
  onRelocate?: (sessionId: string, dayId: string, periodId: string, swapWith: string | null) => void;
  onToggleLock?: (sessionId: string, locked: boolean) => void;
  // The cells the setup's own locks pin (setupLockKey of each): the next
  // generation keeps such a session in place whatever its padlock says, so
  // the padlock shows it held and cannot be opened there.
  heldBySetup?: ReadonlySet<string>;
}

export function setupLockKey(activityId: string, dayId: string, periodId: string): string {
  return activityId + '|' + dayId + '|' + periodId;
}

interface Ghost {
  label: string;
  meta: string;
  color: string | null;
  w: number;
  h: number;
  ox: number;
  oy: number;
}

interface DragRecord {
  id: string;
  x: number;
  y: number;
  moved: boolean;
  fromKey: string | null;
  target: string | null;
  targetSessionId: string | null;
  ghost: Ghost;
}

export const gridLockedText = 'El motor está calculando una reorganización. Espera a que termine.';
export const lockedSessionText = 'Sesión bloqueada. Desbloquéala para moverla.';
export const heldBySetupText =
  'Fijada por un bloqueo de la configuración del proyecto: se mantiene en este hueco al regenerar y no se puede desbloquear aquí.';
export const gridHelpText =
  'Arrastra una sesión a otro hueco para moverla (o intercambiarla con la que ya esté ahí). Se validan los solapes y se crea una copia si hace falta; los avisos de preferencias aparecen encima de la semana, sin taparla. Usa el candado para bloquear al regenerar.';

const px = timetableGeometry.pxPerMinute;

type PressHandler = (
  e: React.PointerEvent<HTMLDivElement>,
  sessionId: string,
  locked: boolean,
  held: boolean,
  label: string,
  meta: string,
  color: string | null,
) => void;

interface SessionCellProps {
  dayId: string;
  periodId: string;
  sessionId: string;
  locked: boolean;
  held: boolean;
  texts: CellTexts;
  view: ViewKind;
  box: BlockBox;
  readOnly: boolean;
  dragging: boolean;
  dropTarget: boolean;
  onPress?: PressHandler;
  onToggleLock?: (sessionId: string, locked: boolean) => void;
}

// One placed session. Its texts are worked out by the grid for every cell,
// but a cell whose texts, place and state are the same as before is not
// drawn again: a drag's hover or a move redraws only the cells it changed.
function SessionCellImpl({
  dayId,
  periodId,
  sessionId,
  locked: ownLock,
  held,
  texts: t,
  view,
  box: b,
  readOnly,
  dragging,
  dropTarget,
  onPress,
  onToggleLock,
}: SessionCellProps) {
  const editable = !readOnly;
  const locked = ownLock || held;
  const showChipTeacher = view !== 'teacher' && t.teacherName !== null;
  const hasChips = showChipTeacher || t.chipText !== '';
  const cls =
    'tt-cell' +
    (readOnly ? ' tt-ro' : '') +
    (locked ? ' locked' : '') +
    (t.subjectColor ? ' colored' : '') +
    (dragging ? ' dragging' : '') +
    (dropTarget ? ' drop-target' : '');
  return (
    <div
      className={cls}
      data-day={dayId}
      data-period={periodId}
      data-session-id={sessionId}
      title={t.title}
      style={{ top: b.top, height: b.height, ...(colorStyle(t.subjectColor) as CSSProperties) }}
      onPointerDown={onPress ? (e) => onPress(e, sessionId, locked, held, t.label, t.meta, t.subjectColor) : undefined}
    >
      <div className="subj">
        <span className="subj-text">{t.label}</span>
        {locked && <span className="subj-locked">{' 🔒'}</span>}
        {t.supportNames.length > 0 && b.natural < timetableGeometry.supportsFromHeight && (
          <span className="tt-support-mark" title={t.supportText}>
            ↳
          </span>
        )}
        {editable && onToggleLock && held && (
          <button
            type="button"
            className="tt-lock-btn"
            aria-disabled="true"
            title={heldBySetupText}
            onClick={(e) => e.stopPropagation()}
          >
            🔒
          </button>
        )}
        {editable && onToggleLock && !held && (
          <button
            type="button"
            className="tt-lock-btn"
            title={locked ? 'Desbloquear' : 'Bloquear (respeta al regenerar)'}
            onClick={(e) => {
              e.stopPropagation();
              onToggleLock(sessionId, locked);
            }}
          >
            {locked ? '🔓' : '🔒'}
          </button>
        )}
      </div>
      {hasChips && b.natural >= timetableGeometry.metaFromHeight && (
        <div className="meta">
          {showChipTeacher && (
            <span
              className="tt-chip"
              style={
                t.teacherColor ? { background: t.teacherColor, color: colorStyle(t.teacherColor)!['--cell-fg'] } : undefined
              }
            >
              {/* The read-only grids are the narrow comparison panes: a
                  person's name in its shorter form, whole in the tooltip. */}
              {readOnly ? shortPersonName(t.teacherName as string) : t.teacherName}
            </span>
          )}
          {t.chipText && <span>{t.chipText}</span>}
        </div>
      )}
      {t.supportNames.length > 0 && b.natural >= timetableGeometry.supportsFromHeight && (
        <div className="tt-support" title={t.supportText}>
          {t.supportNames.map((n, i) => (
            <div className="tt-support-row" key={i}>
              <span className="tt-support-chip">{'↳ ' + (readOnly ? shortPersonName(n) : n)}</span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

function sameTexts(a: CellTexts, b: CellTexts): boolean {
  if (a === b) return true;
  for (const k of Object.keys(a) as (keyof CellTexts)[]) {
    if (k === 'supportNames') continue;
    if (a[k] !== b[k]) return false;
  }
  const x = a.supportNames;
  const y = b.supportNames;
  return x.length === y.length && x.every((n, i) => n === y[i]);
}

function sameCell(a: SessionCellProps, b: SessionCellProps): boolean {
  return (
    a.dayId === b.dayId &&
    a.periodId === b.periodId &&
    a.sessionId === b.sessionId &&
    a.locked === b.locked &&
    a.held === b.held &&
    a.view === b.view &&
    a.box.top === b.box.top &&
    a.box.height === b.box.height &&
    a.box.natural === b.box.natural &&
    a.readOnly === b.readOnly &&
    a.dragging === b.dragging &&
    a.dropTarget === b.dropTarget &&
    a.onPress === b.onPress &&
    a.onToggleLock === b.onToggleLock &&
    sameTexts(a.texts, b.texts)
  );
}

const SessionCell = memo(SessionCellImpl, sameCell);

function TimetableGridImpl({
  view,
  resourceId,
  data,
  readOnly = false,
  gridLocked = false,
  onRelocate,
  onToggleLock,
  heldBySetup,
}: TimetableGridProps) {
  const [draggingId, setDraggingId] = useState<string | null>(null);
  const [hoverKey, setHoverKey] = useState<string | null>(null);
  const [ghost, setGhost] = useState<Ghost | null>(null);
  const drag = useRef<DragRecord | null>(null);
  const lastPointer = useRef({ x: 0, y: 0 });
  const ghostEl = useRef<HTMLDivElement>(null);
  const scrollBox = useRef<HTMLDivElement>(null);
  const endDrag = useRef<(() => void) | null>(null);
  const latest = useRef({ onRelocate, gridLocked });
  latest.current = { onRelocate, gridLocked };

  const maps = useMemo(
    () => lookups(data),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [data.activities, data.teachers, data.groups, data.rooms, data.subjects],
  );
  const range = useMemo(() => hourRange(data.periods), [data.periods]);
  const periodsByDay = useMemo(() => {
    const out = new Map<string, Period[]>();
    for (const p of data.periods) {
      if (p.start_min === null || p.start_min === undefined || p.end_min === null || p.end_min === undefined) continue;
      const list = out.get(p.day_id) ?? [];
      list.push(p);
      out.set(p.day_id, list);
    }
    for (const list of out.values()) list.sort((a, b) => (a.start_min ?? 0) - (b.start_min ?? 0));
    return out;
  }, [data.periods]);
  const shown = useMemo(
    () => shownSessions(data.sessions, maps.activities, view, resourceId),
    [data.sessions, maps.activities, view, resourceId],
  );

  // The ghost appears where the pointer is, before it is first painted.
  useLayoutEffect(() => {
    const d = drag.current;
    if (ghost && ghostEl.current && d) {
      ghostEl.current.style.transform = `translate(${lastPointer.current.x - d.ghost.ox}px, ${lastPointer.current.y - d.ghost.oy}px)`;
    }
  }, [ghost]);

  useEffect(() => () => endDrag.current?.(), []);

  const onPress = useCallback(
    (
      e: React.PointerEvent<HTMLDivElement>,
      sessionId: string,
      locked: boolean,
      held: boolean,
      label: string,
      meta: string,
      color: string | null,
    ) => {
      if ((e.target as Element).closest('.tt-lock-btn')) return;
      if (latest.current.gridLocked) {
        toast.message(gridLockedText);
        return;
      }
      if (locked) {
        toast.message(held ? heldBySetupText : lockedSessionText);
        return;
      }
      e.preventDefault();
      window.getSelection()?.removeAllRanges();
      const cell = e.currentTarget;
      const box = cell.getBoundingClientRect();
      const day = cell.getAttribute('data-day');
      const period = cell.getAttribute('data-period');
      drag.current = {
        id: sessionId,
        x: e.clientX,
        y: e.clientY,
        moved: false,
        fromKey: day !== null && period !== null ? cellKey(day, period) : null,
        target: null,
        targetSessionId: null,
        ghost: { label, meta, color, w: box.width, h: box.height, ox: e.clientX - box.left, oy: e.clientY - box.top },
      };
      lastPointer.current = { x: e.clientX, y: e.clientY };

      const move = (ev: PointerEvent) => {
        const d = drag.current;
        if (!d) return;
        lastPointer.current = { x: ev.clientX, y: ev.clientY };
        if (!d.moved && Math.hypot(ev.clientX - d.x, ev.clientY - d.y) > timetableGeometry.dragThresholdPx) {
          d.moved = true;
          setGhost(d.ghost);
        }
        if (!d.moved) return;
        if (ghostEl.current) {
          ghostEl.current.style.transform = `translate(${ev.clientX - d.ghost.ox}px, ${ev.clientY - d.ghost.oy}px)`;
        }
        hitTest(d, ev.clientX, ev.clientY);
        if (scrollFrame === 0) scrollFrame = requestAnimationFrame(scrollTick);
      };
      function hitTest(d: DragRecord, x: number, y: number) {
        const hit = document.elementFromPoint(x, y)?.closest('[data-day][data-period]') ?? null;
        if (hit) {
          const key = cellKey(hit.getAttribute('data-day')!, hit.getAttribute('data-period')!);
          const sid = hit.getAttribute('data-session-id');
          if (key !== d.target) {
            d.target = key;
            d.targetSessionId = sid;
            setHoverKey(key);
          } else {
            d.targetSessionId = sid;
          }
        } else if (d.target !== null) {
          d.target = null;
          d.targetSessionId = null;
          setHoverKey(null);
        }
      }
      // Held near an edge of the grid in sight, the pointer scrolls it once
      // per frame, and the cell that comes under it becomes the target.
      let scrollFrame = 0;
      function scrollTick() {
        scrollFrame = 0;
        const d = drag.current;
        const scroller = scrollBox.current;
        if (!d || !d.moved || !scroller) return;
        const { x, y } = lastPointer.current;
        if (edgeScroll(scroller, x, y, scroller.querySelector('.tt-head'))) {
          hitTest(d, x, y);
          scrollFrame = requestAnimationFrame(scrollTick);
        }
      }
      const stopSelect = (ev: Event) => ev.preventDefault();
      // No tooltip opens while the session travels, nor stays after the drop.
      const endTitles = holdTitlesForDrag();
      const finish = (commit: boolean) => {
        const d = drag.current;
        cleanup();
        if (!commit || !d || !d.moved || !d.target || d.target === d.fromKey) return;
        const cut = d.target.indexOf('|');
        const swapWith = d.targetSessionId && d.targetSessionId !== d.id ? d.targetSessionId : null;
        latest.current.onRelocate?.(d.id, d.target.slice(0, cut), d.target.slice(cut + 1), swapWith);
      };
      const up = () => finish(true);
      const cancel = () => finish(false);
      function cleanup() {
        if (scrollFrame !== 0) cancelAnimationFrame(scrollFrame);
        scrollFrame = 0;
        window.removeEventListener('pointermove', move);
        window.removeEventListener('pointerup', up);
        window.removeEventListener('pointercancel', cancel);
        document.removeEventListener('selectstart', stopSelect);
        document.body.classList.remove('vestrano-dragging');
        endTitles(lastPointer.current.x, lastPointer.current.y);
        drag.current = null;
        endDrag.current = null;
        setDraggingId(null);
        setHoverKey(null);
        setGhost(null);
      }
      endDrag.current?.();
      endDrag.current = cleanup;
      window.addEventListener('pointermove', move);
      window.addEventListener('pointerup', up);
      window.addEventListener('pointercancel', cancel);
      document.addEventListener('selectstart', stopSelect);
      document.body.classList.add('vestrano-dragging');
      setDraggingId(sessionId);
    },
    [],
  );

  const editable = !readOnly;
  const columnStyle: CSSProperties = { height: range.heightPx };

  return (
    <div className={'tt-wrap' + (editable && gridLocked ? ' tt-grid-locked' : '')}>
      <div className="tt-grid" ref={scrollBox}>
        <div className="tt-head">
          <div className="tt-corner" />
          {data.days.map((d) => (
            <div className="tt-day-name" key={d.id}>
              {d.label}
            </div>
          ))}
        </div>
        <div className="tt-body">
          <div className="tt-axis" style={columnStyle}>
            {range.marks.map((t, i) => (
              <div className="tt-hour" key={t} style={{ top: (t - range.tMin) * px }}>
                {i < range.marks.length - 1 && <span>{formatClock(t)}</span>}
              </div>
            ))}
          </div>
          {data.days.map((day) => (
            <div className="tt-col" key={day.id} style={columnStyle}>
              {(periodsByDay.get(day.id) ?? []).map((p) => {
                if (p.kind === 'break') {
                  const b = blockBox(p, range.tMin, 'empty');
                  return (
                    <div className="tt-break" key={p.id} style={{ top: b.top, height: b.height }}>
                      {p.label || 'Descanso'}
                    </div>
                  );
                }
                const key = cellKey(day.id, p.id);
                const session = shown.get(key);
                const activity = session ? maps.activities.get(session.activity_id) : undefined;
                if (!session || !activity) {
                  const b = blockBox(p, range.tMin, 'empty');
                  return (
                    <div
                      className={'tt-empty' + (hoverKey === key ? ' drop-target' : '')}
                      key={p.id}
                      data-day={day.id}
                      data-period={p.id}
                      style={{ top: b.top, height: b.height }}
                    />
                  );
                }
                const b = blockBox(p, range.tMin, 'session');
                return (
                  <SessionCell
                    key={p.id}
                    dayId={day.id}
                    periodId={p.id}
                    sessionId={session.id}
                    locked={session.locked}
                    held={heldBySetup?.has(setupLockKey(session.activity_id, day.id, p.id)) ?? false}
                    texts={cellTexts(session, activity, view, maps)}
                    view={view}
                    box={b}
                    readOnly={readOnly}
                    dragging={draggingId === session.id}
                    dropTarget={hoverKey === key}
                    onPress={editable ? onPress : undefined}
                    onToggleLock={editable ? onToggleLock : undefined}
                  />
                );
              })}
            </div>
          ))}
        </div>
      </div>
      {editable && <p className="muted tt-help">{gridHelpText}</p>}
      {ghost && (
        <div
          ref={ghostEl}
          className={'tt-drag-ghost' + (ghost.color ? ' colored' : '')}
          aria-hidden="true"
          style={{ width: ghost.w, height: ghost.h, ...(colorStyle(ghost.color) as CSSProperties) }}
        >
          <div className="subj">{ghost.label}</div>
          {ghost.meta && <div className="meta">{ghost.meta}</div>}
        </div>
      )}
    </div>
  );
}

export const TimetableGrid = memo(TimetableGridImpl);
