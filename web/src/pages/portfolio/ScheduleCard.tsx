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

export interface ScheduleCardProps {
  schedule: ScheduleSummary;
  active: boolean;
  historical: boolean;
  completeSnapshot: boolean;
  onDone: () => void;
}

export function ScheduleCard({ schedule, active, historical, completeSnapshot, onDone }: ScheduleCardProps) {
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

  const startRename = () => {
    setDraft(schedule.label ?? '');
    setRenaming(true);
  };
  const endRename = (send: boolean) => {
    if (!renaming) return;
    setRenaming(false);
    if (!send) return;
    const next = renameToSend(draft, schedule.label);
    if (next !== null) void renameSchedule(schedule.id, next);
  };
  const stop = (e: React.SyntheticEvent) => e.stopPropagation();
  const choose = () => {
    if (!active) void setActiveSchedule(schedule.id);
    onDone();
  };
  const nameClick = useRef<number | null>(null);
  const cancelNameClick = () => {
    if (nameClick.current !== null) window.clearTimeout(nameClick.current);
    nameClick.current = null;
  };
  useEffect(() => cancelNameClick, []);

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
          nameClick.current = window.setTimeout(() => {
            nameClick.current = null;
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
