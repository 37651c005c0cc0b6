// One stored timetable in the portfolio: favourite star, name (renamed in
// place), compare, rename, duplicate and delete, and its meta line with the
// status, the run time and the broken preferences.
import { useEffect, useRef, useState } from 'react';
import type { ScheduleSummary } from '../../client/records';
import { formatWallTime } from '../../model/formatters';
import { statusBadgeClass, qualityTotal } from '../../model/generationTexts';
import { renameToSend } from '../../model/portfolio';
import { useActions, useAppState } from '../../store';
import { ConfirmDialog } from '../../widgets/ConfirmDialog';
import { CompareIcon, CopyIcon, TrashIcon } from '../../widgets/icons';
import { PreferenceWarningsPopover } from './PreferenceWarningsPopover';

// The longest wait between the two clicks of a double click (the desktop's
// usual setting).
const doubleClickMs = 400;

// The one click on a card's name that waits to see whether a second one
// makes it a double click. The panel's cards share it: choosing another
// card meanwhile drops it, so the card chosen last is the one made active.
export interface PendingNameClick {
  timer: number | null;
  owner: string | null;
}

export function newPendingNameClick(): PendingNameClick {
  return { timer: null, owner: null };
}

function dropNameClick(p: PendingNameClick, onlyOf?: string) {
  if (onlyOf !== undefined && p.owner !== onlyOf) return;
  if (p.timer !== null) window.clearTimeout(p.timer);
  p.timer = null;
  p.owner = null;
}

export interface ScheduleCardProps {
  schedule: ScheduleSummary;
  active: boolean;
  historical: boolean;
  completeSnapshot: boolean;
  onDone: () => void;
  nameClick: PendingNameClick;
}

export function ScheduleCard({ schedule, active, historical, completeSnapshot, onDone, nameClick }: ScheduleCardProps) {
  const { compare } = useAppState();
  const { setActiveSchedule, toggleScheduleFavorite, renameSchedule, forkSchedule, deleteSchedule, toggleCompare } =
    useActions();
  const [renaming, setRenaming] = useState(false);
  const [draft, setDraft] = useState('');
  const [confirmDelete, setConfirmDelete] = useState(false);
  const name = schedule.label ?? 'Horario';
  const compareOn = compare.includes(schedule.id) || (active && compare.length > 0);
  const wall = formatWallTime(schedule.statistics?.wall_time_ms ?? null);
  const total = qualityTotal(schedule.quality);

  const pendingRename = useRef<{ id: string; draft: string; label: string | null } | null>(null);
  pendingRename.current = renaming ? { id: schedule.id, draft, label: schedule.label } : null;
  const startRename = () => {
    setDraft(schedule.label ?? '');
    setRenaming(true);
  };
  const endRename = (send: boolean) => {
    if (!renaming) return;
    pendingRename.current = null;
    setRenaming(false);
    if (!send) return;
    const next = renameToSend(draft, schedule.label);
    if (next !== null) void renameSchedule(schedule.id, next);
  };
  // A press outside the floating panel closes it before the field hears of
  // its blur, so the card goes away while still renaming: leaving that way
  // keeps the typed name too. Only Escape drops it.
  const sendRename = useRef(renameSchedule);
  sendRename.current = renameSchedule;
  useEffect(
    () => () => {
      const p = pendingRename.current;
      if (!p) return;
      const next = renameToSend(p.draft, p.label);
      if (next !== null) void sendRename.current(p.id, next);
    },
    [],
  );
  const stop = (e: React.SyntheticEvent) => e.stopPropagation();
  const choose = () => {
    if (!active) void setActiveSchedule(schedule.id);
    onDone();
  };
  const cancelNameClick = () => dropNameClick(nameClick);
  useEffect(() => () => dropNameClick(nameClick, schedule.id), [nameClick, schedule.id]);

  return (
    <div
      className={'pf-card' + (active ? ' active' : '')}
      title={active ? 'Horario activo' : 'Mostrar este horario'}
      onClick={(e) => {
        // A click on the name may be the first of a double click, which
        // renames: the card is chosen only once no second click has come.
        if ((e.target as Element).closest('.pf-card-name')) {
          if (e.detail > 1) return;
          cancelNameClick();
          nameClick.owner = schedule.id;
          nameClick.timer = window.setTimeout(() => {
            dropNameClick(nameClick);
            choose();
          }, doubleClickMs);
          return;
        }
        cancelNameClick();
        choose();
      }}
    >
      <div className="pf-card-top">
        <button
          type="button"
          className={'icon-btn star' + (schedule.favorite ? ' fav' : '')}
          title={schedule.favorite ? 'Quitar de favoritos' : 'Marcar favorito'}
          onClick={(e) => {
            stop(e);
            void toggleScheduleFavorite(schedule.id, !schedule.favorite);
          }}
        >
          {schedule.favorite ? '★' : '☆'}
        </button>
        {renaming ? (
          <input
            className="field pf-edit"
            autoFocus
            value={draft}
            onClick={stop}
            onChange={(e) => setDraft(e.target.value)}
            onBlur={() => endRename(true)}
            onKeyDown={(e) => {
              // Keys typed here stay here: no card, panel or zoom key acts.
              e.stopPropagation();
              e.nativeEvent.stopImmediatePropagation();
              if (e.key === 'Enter') endRename(true);
              else if (e.key === 'Escape') endRename(false);
            }}
          />
        ) : (
          <span className="pf-card-name" title={name} onDoubleClick={(e) => (stop(e), cancelNameClick(), startRename())}>
            {name}
          </span>
        )}
        <div className="pf-card-actions" onClick={stop}>
          <button
            type="button"
            className={'icon-btn' + (compareOn ? ' on' : '')}
            disabled={active}
            title={
              active
                ? 'El horario activo se incluye automáticamente'
                : compareOn
                  ? 'Quitar de la comparación'
                  : 'Comparar este horario'
            }
            onClick={() => toggleCompare(schedule.id)}
          >
            <CompareIcon size={13} />
          </button>
          <button type="button" className="icon-btn" title="Renombrar" onClick={startRename}>
            ✎
          </button>
          {!(historical && !completeSnapshot) && (
            <button
              type="button"
              className="icon-btn"
              title="Duplicar y editar la copia"
              onClick={() => {
                onDone();
                void forkSchedule(schedule.id);
              }}
            >
              <CopyIcon size={13} />
            </button>
          )}
          <button type="button" className="icon-btn danger" title="Borrar horario" onClick={() => setConfirmDelete(true)}>
            <TrashIcon size={13} />
          </button>
        </div>
      </div>
      <div className="pf-card-meta">
        <span className={'pf-dot' + (active ? ' on' : '')} />
        {schedule.status && schedule.status !== 'OPTIMAL' && (
          <span className={'badge-status ' + statusBadgeClass(schedule.status)}>{schedule.status}</span>
        )}
        {wall !== '' && <span title="Tiempo de generación">{'· ' + wall}</span>}
        {total > 0 && schedule.quality && <PreferenceWarningsPopover quality={schedule.quality} />}
      </div>
      {confirmDelete && (
        <ConfirmDialog
          title="¿Borrar este horario?"
          message={'«' + name + '» se eliminará del portafolio. No se puede deshacer.'}
          confirmLabel="Borrar"
          onConfirm={() => {
            setConfirmDelete(false);
            void deleteSchedule(schedule.id);
          }}
          onCancel={() => setConfirmDelete(false)}
        />
      )}
    </div>
  );
}
