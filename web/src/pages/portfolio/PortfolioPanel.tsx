// The portfolio of stored timetables: a one-line bar that opens a floating
// panel (or keeps it docked when pinned), the batches newest first with the
// favourites, and one card per timetable with its own actions.
import { useEffect, useMemo, useRef, useState } from 'react';
import type { BatchSummary, ScheduleSummary } from '../../client/records';
import { formatBatchDate } from '../../model/formatters';
import { batchEntries, cardsFor, countText, effectiveSelection, type Selection } from '../../model/portfolio';
import { useActions, useAppState } from '../../store';
import { ConfirmDialog } from '../../widgets/ConfirmDialog';
import { PinIcon, TrashIcon } from '../../widgets/icons';
import { newPendingNameClick, ScheduleCard } from './ScheduleCard';

export const pinnedKey = 'vestrano.portfolioPinned';
export const restoreTitle = '¿Cargar este setup histórico?';
export const restoreMessage =
  'Se reemplazará por completo el setup actual: distribución horaria, profesores, grupos, aulas, asignaturas, sesiones configuradas, apoyos, preferencias, disponibilidades, reglas y bloqueos. Los horarios guardados se conservarán.';

function readPinned(): boolean {
  try {
    return window.localStorage.getItem(pinnedKey) === '1';
  } catch {
    return false;
  }
}

function writePinned(pinned: boolean) {
  try {
    window.localStorage.setItem(pinnedKey, pinned ? '1' : '0');
  } catch {
    // pinning still works for this page
  }
}

export function PortfolioPanel() {
  const { snapshot } = useAppState();
  const [open, setOpen] = useState(false);
  const [pinned, setPinned] = useState(readPinned);
  const [selected, setSelected] = useState<Selection>(null);
  const rootRef = useRef<HTMLDivElement>(null);
  const [nameClick] = useState(newPendingNameClick);

  useEffect(() => writePinned(pinned), [pinned]);

  const batches = snapshot?.batches;
  const schedules = snapshot?.schedules;
  const entries = useMemo(() => batchEntries(batches ?? [], schedules ?? []), [batches, schedules]);
  const favorites = useMemo(() => (schedules ?? []).filter((s) => s.favorite), [schedules]);

  // Outside press and Escape close only the floating panel.
  useEffect(() => {
    if (!open || pinned) return;
    const onDown = (e: MouseEvent) => {
      const t = e.target as Element | null;
      if (!t || rootRef.current?.contains(t)) return;
      if (t.closest('.modal-overlay, .avisos-popover')) return;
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
  }, [open, pinned]);

  if (!snapshot || snapshot.batches.length === 0) return null;

  const sorted = entries.map((e) => e.batch);
  const sel = effectiveSelection(selected, sorted, favorites.length);
  const activeId = snapshot.project.active_schedule_id;
  const active = activeId ? snapshot.schedules.find((s) => s.id === activeId) : undefined;
  const activeBatch = active ? snapshot.batches.find((b) => b.id === active.batch_id) : undefined;
  const batchById = new Map<string, BatchSummary>(snapshot.batches.map((b) => [b.id, b]));
  const counts = countText(snapshot.schedules.length, snapshot.batches.length);
  const shown = open || pinned;

  const onTrigger = () => {
    if (pinned) {
      setPinned(false);
      setOpen(false);
    } else if (open) {
      setOpen(false);
    } else {
      setSelected(active ? active.batch_id : (sorted[0]?.id ?? null));
      setOpen(true);
    }
  };
  const onPin = () => {
    if (pinned) {
      setPinned(false);
      setOpen(true);
    } else {
      setPinned(true);
      setOpen(false);
    }
  };
  const onClose = () => {
    setOpen(false);
    setPinned(false);
  };
  const onDone = () => {
    if (!pinned) setOpen(false);
  };

  const cards = cardsFor(sel, snapshot.schedules);
  return (
    <div ref={rootRef} className={'portfolio-bar' + (shown ? ' open' : '') + (pinned ? ' pinned' : '')}>
      <div className="pf-bar">
        <span className="muted pf-label">Horarios generados</span>
        <button
          type="button"
          className="pf-trigger"
          title={pinned ? 'Ocultar el panel fijo' : 'Ver horarios generados'}
          onClick={onTrigger}
        >
          <span className="chev">▾</span>
          <span className={'pf-dot' + (active ? ' on' : '')} />
          <span className="pf-trigger-label">
            {active
              ? (active.label ?? 'Horario') + (activeBatch ? ' · ' + formatBatchDate(activeBatch.created_at) : '')
              : 'Horarios generados'}
          </span>
        </button>
        <span className="pf-summary">
          {favorites.length > 0 && <span className="fav-count">{'★ ' + favorites.length}</span>} {counts}
        </span>
      </div>
      {shown && (
        <div className={'pf-pop' + (pinned ? ' docked' : '')} role="dialog" aria-label="Horarios generados">
          <div className="pf-pop-head">
            <h4>Horarios generados</h4>
            <span className="muted">{counts}</span>
            <div className="pf-head-actions">
              <button
                type="button"
                className={'icon-btn pin' + (pinned ? ' on' : '')}
                title={pinned ? 'Soltar: volver al panel flotante' : 'Fijar el panel en pantalla'}
                onClick={onPin}
              >
                <PinIcon size={14} />
              </button>
              <button type="button" className="icon-btn" title={pinned ? 'Ocultar panel' : 'Cerrar'} onClick={onClose}>
                ✕
              </button>
            </div>
          </div>
          <div className="pf-body">
            <div className="pf-nav">
              {favorites.length > 0 && (
                <div className={'pf-nav-item' + (sel === 'fav' ? ' sel' : '')}>
                  <button type="button" className="pf-nav-btn" onClick={() => setSelected('fav')}>
                    <span className="pf-nav-label fav">★ Favoritos</span>
                    <span className="count">{favorites.length}</span>
                  </button>
                </div>
              )}
              {entries.map((e) => (
                <BatchNavItem
                  key={e.batch.id}
                  batch={e.batch}
                  count={e.count}
                  sel={sel === e.batch.id}
                  restoreId={e.restoreId}
                  onSelect={() => setSelected(e.batch.id)}
                />
              ))}
            </div>
            <div className="pf-cards">
              {cards.length === 0 ? (
                <p className="muted pf-empty">Sin horarios aquí.</p>
              ) : (
                cards.map((s: ScheduleSummary) => {
                  const b = batchById.get(s.batch_id);
                  return (
                    <ScheduleCard
                      key={s.id}
                      schedule={s}
                      active={s.id === activeId}
                      historical={b ? b.context_is_current === false : false}
                      completeSnapshot={b ? !!b.content_hash : false}
                      onDone={onDone}
                      nameClick={nameClick}
                    />
                  );
                })
              )}
            </div>
          </div>
        </div>
      )}
    </div>
  );
}

export function BatchNavItem({
  batch,
  count,
  sel,
  onSelect,
  restoreId,
}: {
  batch: BatchSummary;
  count: number;
  sel: boolean;
  onSelect: () => void;
  restoreId: string | null;
}) {
  const { deleteBatch, loadSetupFromSchedule } = useActions();
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [confirmRestore, setConfirmRestore] = useState(false);
  const stale = batch.context_is_current === false;
  return (
    <div className={'pf-nav-item' + (sel ? ' sel' : '') + (stale ? ' stale' : '')}>
      <button type="button" className="pf-nav-btn" onClick={onSelect}>
        <span className="pf-nav-label">{formatBatchDate(batch.created_at)}</span>
        <span className="count">{count}</span>
      </button>
      <div className="pf-nav-actions">
        {stale && !!batch.content_hash && restoreId !== null && (
          <button
            type="button"
            className="icon-btn"
            title="Cargar la configuración de este horario"
            onClick={() => setConfirmRestore(true)}
          >
            ↺
          </button>
        )}
        <button
          type="button"
          className="icon-btn danger"
          title="Borrar el lote entero (con todos sus horarios)"
          onClick={() => setConfirmDelete(true)}
        >
          <TrashIcon size={13} />
        </button>
      </div>
      {confirmDelete && (
        <ConfirmDialog
          title="¿Borrar este lote?"
          message={'Se eliminarán los ' + count + ' horario(s) de este lote. No se puede deshacer.'}
          confirmLabel="Borrar lote"
          onConfirm={() => {
            setConfirmDelete(false);
            void deleteBatch(batch.id);
          }}
          onCancel={() => setConfirmDelete(false)}
        />
      )}
      {confirmRestore && restoreId !== null && (
        <ConfirmDialog
          title={restoreTitle}
          message={restoreMessage}
          confirmLabel="Cargar setup"
          onConfirm={() => {
            setConfirmRestore(false);
            void loadSetupFromSchedule(restoreId);
          }}
          onCancel={() => setConfirmRestore(false)}
        />
      )}
    </div>
  );
}
