// The "Distribución" page: the school week's time grid. One timeline per
// scope (the shared template, or every day in the per-day mode), the block
// length, typical weeks, days and snap. Every change the user makes is
// written at once; showing the page, or a new snapshot, writes nothing.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { api } from '../../client/api';
import { toast } from '../../client/AppToaster';
import type { Day, StateSnapshot } from '../../client/records';
import { formatClock } from '../../model/formatters';
import {
  blockInputDebounceMs,
  blockInputMin,
  blockLengthError,
  blockChangeNote,
  blockFitError,
  maxBlockMin,
  catalogueDays,
  clearAllMessage,
  clearDayMessage,
  dayCatalogue,
  dayLosses,
  dayUses,
  daysByPosition,
  deleteDayMessage,
  gridMode,
  gridSnap,
  hasLosses,
  kindLossMessage,
  maxDays,
  modeSwitchNote,
  modeSwitchPayload,
  newClassSlot,
  newSlotMin,
  reduceSlot,
  replaceGridLosses,
  replaceGridMessage,
  scopeRowLosses,
  snapChoices,
  snapLabel,
  templateScopeId,
  typicalWeekBlockLength,
  typicalWeekPayload,
  visibleRange,
  weekdayTwins,
  weekTemplates,
  type ScopeSlot,
  type WeekTemplate,
} from '../../model/gridEditor';
import { blockGridPayload, blockMinutesForSwitch, nextDayCode, type GridPayload } from '../../model/gridModel';
import { newId } from '../../model/listHelpers';
import { useActions, useAppState } from '../../store';
import { ConfirmDialog } from '../../widgets/ConfirmDialog';
import { InfoIcon, TrashIcon } from '../../widgets/icons';
import { ModeToggle } from '../../widgets/ModeToggle';
import { nameRequiredText } from '../../widgets/NameField';
import { DayTimeline } from './DayTimeline';
import { rememberedDays, rememberSwitchedOff } from './dayToggleMemory';
import { railPoints } from './timelineGeometry';

interface PendingReplace {
  payload: GridPayload;
  losses: { marks: number; locks: number };
  // What the replacement does to the grid, said before the losses.
  note?: string;
  // Ask even when no mark or lock goes (the note says what does).
  ask?: boolean;
  after?: () => void;
  // Runs once the question is answered and, when confirmed, the replacement
  // and `after` have settled.
  settled?: () => void;
}

// A timeline edit that drops classes with marks or locks, waiting for the
// user's word.
interface PendingLoss {
  message: string;
  apply: () => void;
}

const sameReduced = (a: readonly ScopeSlot[], b: readonly ScopeSlot[]) =>
  a.length === b.length &&
  a.every(
    (x, i) =>
      x.id === b[i].id &&
      x.label === b[i].label &&
      x.position === b[i].position &&
      x.start_min === b[i].start_min &&
      x.end_min === b[i].end_min &&
      x.kind === b[i].kind,
  );

// Keeps the previous list when the new one holds the same slots, so that the
// timelines receive the very same list.
function useStableSlots(next: ScopeSlot[]): ScopeSlot[] {
  const kept = useRef(next);
  if (!sameReduced(kept.current, next)) kept.current = next;
  return kept.current;
}

export function GridEditor() {
  const { snapshot, projectEpoch } = useAppState();
  const actions = useActions();
  const { run, refresh } = actions;
  const latest = useRef<StateSnapshot | null>(snapshot);
  latest.current = snapshot;

  const [deleteDay, setDeleteDay] = useState<Day | null>(null);
  // A day whose "Limpiar" takes marks or locks with it, waiting for the
  // user's word.
  const [clearDay, setClearDay] = useState<Day | null>(null);
  const [clearAll, setClearAll] = useState(false);
  const [helpOpen, setHelpOpen] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [blockDraft, setBlockDraft] = useState<string | null>(null);
  const blockTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const escapeMark = useRef(false);
  const [placingScope, setPlacingScope] = useState<string | null>(null);
  const [pendingReplace, setPendingReplace] = useState<PendingReplace | null>(null);
  const [pendingLoss, setPendingLoss] = useState<PendingLoss | null>(null);
  // A block length on its way to the grid (asked about, then written): the
  // input shows it rather than the length still stored.
  const [blockApplying, setBlockApplying] = useState<number | null>(null);

  // ------------------------------------------------------------ handlers
  const templateWrite = useCallback(
    (_: string, s: ScopeSlot) => void actions.upsertTemplateSlot(reduceSlot(s)),
    [actions],
  );
  const templateWriteMany = useCallback(
    (_: string, list: ScopeSlot[]) => list.forEach((s) => void actions.upsertTemplateSlot(reduceSlot(s))),
    [actions],
  );
  const templateRemove = useCallback((_: string, id: string) => void actions.removeTemplateSlot(id), [actions]);
  const dayWrite = useCallback(
    (dayId: string, s: ScopeSlot) => void actions.upsertPeriod({ ...reduceSlot(s), day_id: dayId }),
    [actions],
  );
  const dayWriteMany = useCallback(
    (dayId: string, list: ScopeSlot[]) => list.forEach((s) => void actions.upsertPeriod({ ...reduceSlot(s), day_id: dayId })),
    [actions],
  );
  const dayRemove = useCallback((_: string, id: string) => void actions.removePeriod(id), [actions]);
  const endPlacing = useCallback(() => setPlacingScope(null), []);
  // A class turned into a break can merge away with its marks and locks:
  // asked first, with the counts, when it has any.
  const confirmLoss = useCallback((scopeId: string, classes: ScopeSlot[], apply: () => void) => {
    const s = latest.current;
    if (!s) return;
    const losses = scopeRowLosses(
      s,
      scopeId,
      classes.map((x) => x.id),
    );
    if (!hasLosses(losses)) {
      apply();
      return;
    }
    setPendingLoss({ message: kindLossMessage(classes.map((x) => x.label), losses), apply });
  }, []);

  // ------------------------------------------------------- derived values
  const templateSlots = useStableSlots(useMemo(() => (snapshot ? snapshot.template_slots.map(reduceSlot) : []), [snapshot]));
  const dayPeriods = useMemo(() => {
    const out = new Map<string, ScopeSlot[]>();
    if (!snapshot) return out;
    for (const d of snapshot.days) out.set(d.id, []);
    for (const p of snapshot.periods) out.get(p.day_id)?.push(reduceSlot(p));
    return out;
  }, [snapshot]);
  const stablePeriods = useRef(new Map<string, ScopeSlot[]>());
  const periodsOf = (dayId: string) => {
    const next = dayPeriods.get(dayId) ?? [];
    const old = stablePeriods.current.get(dayId);
    if (old && sameReduced(old, next)) return old;
    stablePeriods.current.set(dayId, next);
    return next;
  };

  useEffect(
    () => () => {
      if (blockTimer.current) clearTimeout(blockTimer.current);
    },
    [],
  );

  if (!snapshot) return null;

  const mode = gridMode(snapshot);
  const days = daysByPosition(snapshot.days);
  const snap = gridSnap(snapshot);
  const blockMinutes = snapshot.project.block_minutes;
  const blockOn = blockMinutes !== null;
  const [rangeMin, rangeMax] = visibleRange(snapshot);

  // ------------------------------------------------ whole-grid replacement
  const sendReplace = async (payload: GridPayload) =>
    run(api.replaceGrid(payload.mode, payload.days, payload.templateSlots, payload.periods), refresh);

  const sendWithAfter = (p: Pick<PendingReplace, 'payload' | 'after' | 'settled'>) =>
    void sendReplace(p.payload)
      .then((ok) => ok && p.after?.())
      .finally(() => p.settled?.());

  // Asks first when the replacement would delete availability marks or locks.
  const replaceGrid = (payload: GridPayload, extra: Pick<PendingReplace, 'note' | 'ask' | 'after' | 'settled'> = {}) => {
    const s = latest.current;
    if (!s) return;
    const losses = replaceGridLosses(s);
    if (hasLosses(losses) || extra.ask) {
      setPendingReplace({ payload, losses, ...extra });
      return;
    }
    sendWithAfter({ payload, ...extra });
  };

  const switchMode = (to: string) => {
    if (to === mode || (to !== 'uniform' && to !== 'custom')) return;
    const note = modeSwitchNote(snapshot, to);
    replaceGrid(modeSwitchPayload(snapshot, to), note === null ? {} : { note, ask: true });
  };

  const loadWeek = (tpl: WeekTemplate) => {
    setMenuOpen(false);
    const wasBlock = blockOn;
    replaceGrid(typicalWeekPayload(snapshot, tpl, () => newId('D')), {
      after: () => {
        const length = typicalWeekBlockLength(tpl);
        if (wasBlock && length !== null) void actions.setBlockMinutes(length);
      },
    });
  };

  const toggleBlocks = (on: boolean) => {
    if (!on) {
      void actions.setBlockMinutes(null);
      return;
    }
    const s = latest.current;
    if (!s) return;
    const found = blockMinutesForSwitch(s);
    if (typeof found !== 'number') {
      toast.error(found.error, { description: found.description });
      return;
    }
    void actions.setBlockMinutes(found);
  };

  const applyBlockLength = (value: number) => {
    const s = latest.current;
    if (!s) return;
    const currentSnap = gridSnap(s);
    const problem = blockLengthError(value, currentSnap);
    if (problem) {
      toast.error('Bloque inválido', { description: problem });
      return;
    }
    // The length in force already: re-sending the grid would only lose marks.
    if (s.project.block_minutes === value) return;
    const payload = blockGridPayload(s, value, () => newId('s'));
    const tooLong = blockFitError(payload, value);
    if (tooLong) {
      toast.error('Bloque inválido', { description: tooLong });
      return;
    }
    setBlockApplying(value);
    replaceGrid(payload, {
      note: blockChangeNote(s, payload, value),
      after: () => actions.setBlockMinutes(value),
      settled: () => setBlockApplying(null),
    });
  };

  const cancelBlockTimer = () => {
    if (blockTimer.current) clearTimeout(blockTimer.current);
    blockTimer.current = null;
  };

  const onBlockInput = (text: string) => {
    escapeMark.current = false;
    setBlockDraft(text);
    cancelBlockTimer();
    const value = text.trim() === '' ? 0 : Number(text);
    if (Number.isFinite(value)) {
      blockTimer.current = setTimeout(() => {
        blockTimer.current = null;
        applyBlockLength(value);
        setBlockDraft(null);
      }, blockInputDebounceMs);
    }
  };

  const onBlockBlur = () => {
    cancelBlockTimer();
    if (escapeMark.current) {
      escapeMark.current = false;
      return;
    }
    if (blockDraft !== null) {
      const value = blockDraft.trim() === '' ? 0 : Number(blockDraft);
      setBlockDraft(null);
      applyBlockLength(value);
    }
  };

  // -------------------------------------------------------------- scopes
  const addClass = (scopeId: string, slots: ScopeSlot[]) => {
    const slot = newClassSlot(snapshot, slots, newId('s'));
    if (scopeId === templateScopeId) templateWrite(scopeId, slot);
    else dayWrite(scopeId, slot);
  };

  const placeBreak = (scopeId: string, slots: ScopeSlot[]) => {
    if (placingScope === scopeId) {
      setPlacingScope(null);
      return;
    }
    // A break goes between two classes, a hole between them included (it
    // fills the hole), where the timeline draws its rails.
    if (railPoints(slots).length === 0) {
      toast.error('No cabe un descanso', {
        description: 'Tiene que ir entre dos clases, nunca al principio, al final ni pegado a otro.',
      });
      return;
    }
    setPlacingScope(scopeId);
  };

  const scopeTools = (scopeId: string, slots: ScopeSlot[]) => (
    <>
      <button type="button" className="btn btn-ghost btn-sm" title="Añadir una hora de clase al final" onClick={() => addClass(scopeId, slots)}>
        ＋ Hora
      </button>
      <button
        type="button"
        className={placingScope === scopeId ? 'btn btn-sm' : 'btn btn-ghost btn-sm'}
        title="Insertar un descanso entre clases"
        data-place-break=""
        onClick={() => placeBreak(scopeId, slots)}
      >
        {placingScope === scopeId ? 'Cancelar' : '＋ Descanso'}
      </button>
    </>
  );

  // A toggle stands for the stored day of its weekday, whatever code it was
  // given; a day is created only when the week has none of that weekday.
  // Off switches off every day of the weekday that teaches; on switches on
  // the one the school's data names (see `catalogueDays`).
  const remembered = rememberedDays(projectEpoch);
  const dayOfEntry = catalogueDays(snapshot.days, { uses: dayUses(snapshot), remembered });
  const twins = weekdayTwins(snapshot.days);
  const toggleCatalogueDay = (index: number) => {
    const c = dayCatalogue[index];
    const existing = dayOfEntry[index];
    if (!existing) {
      void actions.upsertDay({ id: newId('D'), code: c.code, label: c.label, position: index, enabled: true });
      return;
    }
    if (existing.enabled) {
      rememberSwitchedOff(projectEpoch, index, existing.id);
      for (const d of twins[index]) if (d.enabled) void actions.upsertDay({ ...d, enabled: false });
    } else void actions.upsertDay({ ...existing, enabled: true });
  };

  // "Limpiar" empties the day at once, unless marks or locks go with its
  // slots: then it asks first, naming them.
  const askClearDay = (d: Day) => {
    if (hasLosses(dayLosses(snapshot, d.id, false))) setClearDay(d);
    else void actions.clearDaySlots(d.id);
  };

  const addDay = () => {
    if (snapshot.days.length >= maxDays) return;
    void actions.upsertDay({
      id: newId('D'),
      code: nextDayCode(snapshot.days),
      label: 'Nuevo día',
      position: snapshot.days.length,
      enabled: true,
    });
  };

  const blockMinInput = blockInputMin(snap);
  const range = (
    <div className="range-pair" title="El rango se ajusta solo: media hora antes y después del horario">
      <span>De</span>
      <span className="time-readonly">{formatClock(rangeMin)}</span>
      <span>A</span>
      <span className="time-readonly">{formatClock(rangeMax)}</span>
    </div>
  );

  return (
    <div className="stack">
      <div className="card">
        <div className="card-head">
          <div className="card-title">
            <h2>Distribución horaria</h2>
            <button type="button" className="info-btn" title="Ayuda" onClick={() => setHelpOpen((o) => !o)}>
              <InfoIcon size={13} />
            </button>
            {helpOpen && (
              <div className="info-popover">
                <p>
                  {mode === 'uniform'
                    ? 'Modo único: defines una distribución que se aplica a todos los días.'
                    : 'Modo personalizado: cada día con su propia distribución.'}
                </p>
                <p className="muted">
                  Las clases van siempre pegadas. Arrastra cualquiera para mover el día entero. Los bordes cambian la duración y empujan al resto.
                </p>
                <p className="muted">
                  «＋ Hora» añade al final. «＋ Descanso» solo entre dos clases: nunca al principio, al final ni pegado a otro (se fusionan). La numeración (1ª, 2ª…) se recalcula sola.
                </p>
                <button type="button" className="btn btn-sm" onClick={() => setHelpOpen(false)}>
                  Entendido
                </button>
              </div>
            )}
            {range}
          </div>
          <div className="row-actions">
            <div className="block-mode-control" title="Modo bloques: todos los huecos del mismo tamaño, no redimensionables. Más simple.">
              <div className={'block-minutes-input' + (blockOn ? ' open' : '')} aria-hidden={!blockOn}>
                <input
                  type="number"
                  className="field block-minutes"
                  disabled={!blockOn}
                  min={blockMinInput}
                  max={maxBlockMin}
                  step={snap}
                  value={
                    blockDraft ?? String(blockApplying ?? blockMinutes ?? newSlotMin)
                  }
                  onChange={(e) => onBlockInput(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter') e.currentTarget.blur();
                    else if (e.key === 'Escape') {
                      escapeMark.current = true;
                      setBlockDraft(null);
                      e.currentTarget.blur();
                    }
                  }}
                  onBlur={onBlockBlur}
                />
                <span className="muted">min</span>
              </div>
              <label className="block-mode-toggle">
                <input type="checkbox" checked={blockOn} onChange={(e) => toggleBlocks(e.target.checked)} />
                Bloques
              </label>
            </div>
            <ModeToggle
              mode={mode}
              options={[
                { id: 'uniform', label: 'Único' },
                { id: 'custom', label: 'Personalizado' },
              ]}
              onChange={switchMode}
            />
            <div className="preset-dropdown">
              <button type="button" className="btn btn-sm" title="Cargar una distribución típica" onClick={() => setMenuOpen((o) => !o)}>
                Semana típica ▾
              </button>
              {menuOpen && (
                <>
                  <div className="dd-overlay" onClick={() => setMenuOpen(false)} />
                  <div className="dd-menu">
                    <div className="dd-menu-head">Distribuciones típicas</div>
                    {weekTemplates.map((t) => (
                      <button key={t.id} type="button" className="dd-item" onClick={() => loadWeek(t)}>
                        <span className="dd-item-title">{t.label}</span>
                        <span className="dd-item-hint">{t.hint}</span>
                      </button>
                    ))}
                  </div>
                </>
              )}
            </div>
            <button type="button" className="btn btn-ghost btn-sm" title="Borrar todos los huecos y la plantilla" onClick={() => setClearAll(true)}>
              Limpiar todo
            </button>
          </div>
        </div>
        <div className="card-body">
          {mode === 'uniform' ? (
            <>
              <div className="tpl-block">
                <div className="tpl-head">
                  <b>Plantilla</b> <span className="muted">(se aplica a todos los días)</span>
                  <div className="tpl-tools">{scopeTools(templateScopeId, templateSlots)}</div>
                </div>
                <DayTimeline
                  scopeId={templateScopeId}
                  slots={templateSlots}
                  rangeMin={rangeMin}
                  rangeMax={rangeMax}
                  snapMin={snap}
                  blockMinutes={blockMinutes}
                  placingBreak={placingScope === templateScopeId}
                  onUpsert={templateWrite}
                  onUpsertMany={templateWriteMany}
                  onRemove={templateRemove}
                  onPlacingBreakEnd={endPlacing}
                  onConfirmLoss={confirmLoss}
                />
              </div>
              <div className="day-grid">
                {dayCatalogue.map((c, i) => {
                  const d = dayOfEntry[i];
                  const on = d?.enabled ?? false;
                  return (
                    <button
                      key={c.code}
                      type="button"
                      className={'day-cell ' + (on ? 'on' : 'off')}
                      title={on ? 'Día lectivo — clic para desactivar' : 'No lectivo — clic para activar'}
                      onClick={() => toggleCatalogueDay(i)}
                    >
                      <span className="day-cell-name">{c.label.slice(0, 3)}</span>
                      <span className="day-cell-dot">{on ? '●' : '○'}</span>
                    </button>
                  );
                })}
              </div>
            </>
          ) : (
            <div className="day-list">
              {days.map((d) => {
                const slots = periodsOf(d.id);
                return (
                  <div key={d.id} className={'day-row' + (d.enabled ? '' : ' day-row-off')}>
                    <div className="day-row-side">
                      <button type="button" className="day-del" title="Borrar día" onClick={() => setDeleteDay(d)}>
                        <TrashIcon size={11} />
                      </button>
                      <DayLabel day={d} onCommit={(label) => void actions.upsertDay({ ...d, label })} />
                      {!d.enabled && (
                        <span className="day-off-tag" title="Este día no entra en el horario">
                          No lectivo
                        </span>
                      )}
                      <div className="day-tools">
                        <button type="button" className="btn btn-ghost btn-sm" title="Borrar huecos del día" onClick={() => askClearDay(d)}>
                          Limpiar
                        </button>
                        {scopeTools(d.id, slots)}
                      </div>
                    </div>
                    <DayTimeline
                      scopeId={d.id}
                      slots={slots}
                      rangeMin={rangeMin}
                      rangeMax={rangeMax}
                      snapMin={snap}
                      blockMinutes={blockMinutes}
                      placingBreak={placingScope === d.id}
                      onUpsert={dayWrite}
                      onUpsertMany={dayWriteMany}
                      onRemove={dayRemove}
                      onPlacingBreakEnd={endPlacing}
                      onConfirmLoss={confirmLoss}
                    />
                  </div>
                );
              })}
            </div>
          )}
          <div className="day-foot">
            {mode === 'custom' && (
              <button
                type="button"
                className="btn btn-sm"
                disabled={snapshot.days.length >= maxDays}
                title={snapshot.days.length >= maxDays ? 'Máximo 7 días' : ''}
                onClick={addDay}
              >
                ＋ Añadir día
              </button>
            )}
            <span className="muted">{'Rango ' + formatClock(rangeMin) + '–' + formatClock(rangeMax)}</span>
            <span className="muted day-foot-adjust">
              Ajuste{' '}
              <select
                className="field snap-select"
                title="Granularidad al redimensionar y desplazar"
                value={snap}
                onChange={(e) => void actions.setGridSnap(Number(e.target.value))}
              >
                {snapChoices.map((n) => (
                  <option key={n} value={n}>
                    {snapLabel(n)}
                  </option>
                ))}
              </select>
            </span>
          </div>
        </div>
      </div>
      {deleteDay && (
        <ConfirmDialog
          title={'Borrar «' + deleteDay.label + '»'}
          message={deleteDayMessage(dayLosses(snapshot, deleteDay.id, true))}
          confirmLabel="Borrar día"
          onCancel={() => setDeleteDay(null)}
          onConfirm={() => {
            const id = deleteDay.id;
            setDeleteDay(null);
            void run(api.removeDay(id), refresh);
          }}
        />
      )}
      {clearDay && (
        <ConfirmDialog
          title={'Limpiar «' + clearDay.label + '»'}
          message={clearDayMessage(clearDay.label, dayLosses(snapshot, clearDay.id, false))}
          confirmLabel="Limpiar"
          onCancel={() => setClearDay(null)}
          onConfirm={() => {
            const id = clearDay.id;
            setClearDay(null);
            void actions.clearDaySlots(id);
          }}
        />
      )}
      {clearAll && (
        <ConfirmDialog
          title="Limpiar toda la distribución"
          message={clearAllMessage(replaceGridLosses(snapshot))}
          confirmLabel="Limpiar todo"
          onCancel={() => setClearAll(false)}
          onConfirm={() => void actions.clearGrid().finally(() => setClearAll(false))}
        />
      )}
      {pendingLoss && (
        <ConfirmDialog
          title="Pasar a descanso"
          message={pendingLoss.message}
          confirmLabel="Pasar a descanso"
          onCancel={() => setPendingLoss(null)}
          onConfirm={() => {
            setPendingLoss(null);
            pendingLoss.apply();
          }}
        />
      )}
      {pendingReplace && (
        <ConfirmDialog
          title="Reemplazar la distribución"
          message={(pendingReplace.note ? pendingReplace.note + ' ' : '') + replaceGridMessage(pendingReplace.losses)}
          confirmLabel="Continuar"
          onCancel={() => {
            setPendingReplace(null);
            pendingReplace.settled?.();
          }}
          onConfirm={() => {
            setPendingReplace(null);
            sendWithAfter(pendingReplace);
          }}
        />
      )}
    </div>
  );
}

// A day's name: written when left; never emptied (a day with no name heads
// its column with nothing and is asked about as «»), so a blank name gives
// the former one back and says why.
function DayLabel({ day, onCommit }: { day: Day; onCommit: (label: string) => void }) {
  const [text, setText] = useState(day.label);
  const [required, setRequired] = useState(false);
  useEffect(() => setText(day.label), [day.label]);
  return (
    <div className="name-field day-label-field">
      <input
        className={'field day-label' + (required ? ' invalid' : '')}
        value={text}
        aria-label="Nombre del día"
        onChange={(e) => {
          setText(e.target.value);
          setRequired(false);
        }}
        onKeyDown={(e) => {
          if (e.key === 'Enter') e.currentTarget.blur();
        }}
        onBlur={() => {
          if (text.trim() === '') {
            setText(day.label);
            setRequired(true);
            return;
          }
          if (text !== day.label) onCommit(text);
        }}
      />
      {required && <div className="field-error">{nameRequiredText}</div>}
    </div>
  );
}
