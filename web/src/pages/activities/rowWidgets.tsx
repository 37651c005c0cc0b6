// The widgets of one activity row: its support teachers (button and rows),
// its own availability dialog and its rules dialog ("Máx/día").
import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import { api } from '../../client/api';
import type { Activity, ActivitySupport, Rule, RuleKind, Teacher } from '../../client/records';
import {
  maxPerDayCap,
  maxPerDayFromInput,
  ruleEditsOf,
  ruleKinds,
  rulesToSend,
  supportCandidate,
  supportHoursFromInput,
  type RuleEdit,
  type RuleEdits,
} from '../../model/activities';
import type { ActivityColumnKey } from '../../model/activityColumns';
import { newId } from '../../model/listHelpers';
import { teacherLimit, teacherLimitMessage, type LoadContext } from '../../model/loadLimits';
import { useActions, useAppState } from '../../store';
import { PlusIcon, TrashIcon } from '../../widgets/icons';
import { LazySelect } from '../../widgets/LazySelect';
import { NumberField } from '../../widgets/NumberField';
import { WarnTip } from '../../widgets/WarnTip';
import { AvailabilityLegend, AvailabilityMatrix, useAvailabilityEditor } from '../availability/availabilityEditor';

export function AddSupportButton({ activity }: { activity: Activity }) {
  const { snapshot } = useAppState();
  const { run, refresh } = useActions();
  if (!snapshot) return null;
  const candidate = supportCandidate(activity, snapshot.supports, snapshot.teachers);
  const enabled = activity.hours_per_week >= 1 && candidate !== null;
  const count = snapshot.supports.filter((x) => x.activity_id === activity.id).length;
  return (
    <button
      type="button"
      className="btn btn-sm btn-ghost support-add-btn"
      disabled={!enabled}
      title={enabled ? 'Añadir profesor de apoyo' : 'No hay más profesores para dar apoyo'}
      onClick={() =>
        candidate &&
        void run(
          api.upsertActivitySupport({ id: newId('sup'), activity_id: activity.id, teacher_id: candidate, hours: 1, position: count }),
          refresh,
        )
      }
    >
      <PlusIcon size={15} />
    </button>
  );
}

// The class and offset of a cell of a column kept in view while the table
// scrolls sideways (just the class given for the other columns).
export type StickProps = (key: ActivityColumnKey, className?: string) => { className?: string; style?: CSSProperties };

export interface SupportRowsProps {
  activity: Activity;
  supports: ActivitySupport[];
  teachers: Teacher[];
  showGroup: boolean;
  showTeacher: boolean;
  showRoom: boolean;
  blocksOn: boolean;
  limitCtx: LoadContext;
  loadByTeacher: Map<string, number>;
  exactHours: boolean;
  stick: StickProps;
  onSave: (s: ActivitySupport) => void;
  onDelete: (id: string) => void;
}

const Elbow = () => (
  <svg className="support-elbow" width="16" height="30" viewBox="0 0 16 30" aria-hidden="true">
    <path d="M8 0 V16 H15" fill="none" stroke="currentColor" strokeWidth="1.5" />
  </svg>
);

export function SupportRows(p: SupportRowsProps) {
  const bound = Math.max(1, p.activity.hours_per_week);
  return (
    <>
      {p.supports.map((s, i) => {
        const others = new Set(p.supports.filter((x) => x.id !== s.id).map((x) => x.teacher_id));
        const options = p.teachers.filter((t) => t.id === s.teacher_id || (t.id !== p.activity.teacher_id && !others.has(t.id)));
        const teacher = p.teachers.find((t) => t.id === s.teacher_id);
        const load = p.loadByTeacher.get(s.teacher_id) ?? 0;
        const check = teacher ? teacherLimit(teacher, load, p.limitCtx) : null;
        const over = check?.over ?? false;
        // The same two-line box as the main teacher's choice, so that a
        // name reads whole where the main teacher's does.
        const choice = (
          <span className="cell-warn">
            <LazySelect
              className={'field support-sel' + (over ? ' warn' : '')}
              twoLines
              ariaLabel="Profesor de apoyo"
              value={s.teacher_id}
              options={options}
              emptyLabel={null}
              onChange={(id) => id !== null && p.onSave({ ...s, teacher_id: id })}
            />
            {over && teacher && check && (
              <WarnTip
                label={teacher.name + ': sobre el límite'}
                text={teacher.name + ': ' + teacherLimitMessage(load, check, p.limitCtx, p.exactHours)}
              />
            )}
          </span>
        );
        const headSpan = !p.showTeacher && p.showGroup ? 2 : 1;
        return (
          <tr key={s.id} className={'support-row' + (over ? ' row-over' : '')} data-activity-id={p.activity.id}>
            <td {...p.stick('grip', 'grip-cell')} />
            <td colSpan={headSpan} {...p.stick('subject')}>
              <div className="support-head">
                <Elbow />
                <span className="support-label">{'Apoyo ' + (i + 1)}</span>
                {!p.showTeacher && choice}
              </div>
            </td>
            {p.showGroup && p.showTeacher && <td {...p.stick('group')} />}
            {p.showTeacher && <td {...p.stick('teacher')}>{choice}</td>}
            <td className="num">
              <SupportHours support={s} bound={bound} onSave={p.onSave} />
            </td>
            {p.blocksOn && <td />}
            {p.showRoom && <td />}
            <td />
            <td />
            <td />
            <td>
              <button type="button" className="btn-del" title="Quitar apoyo" onClick={() => p.onDelete(s.id)}>
                <TrashIcon size={14} />
              </button>
            </td>
          </tr>
        );
      })}
    </>
  );
}

function SupportHours({ support, bound, onSave }: { support: ActivitySupport; bound: number; onSave: (s: ActivitySupport) => void }) {
  const [text, setText] = useState(String(support.hours));
  const focused = useRef(false);
  useEffect(() => {
    if (!focused.current) setText(String(support.hours));
  }, [support.hours]);
  return (
    <input
      type="number"
      className="field support-hours"
      style={{ width: 46 }}
      min={1}
      max={bound}
      title="Sesiones a las que asiste"
      value={text}
      onFocus={() => (focused.current = true)}
      onBlur={() => {
        focused.current = false;
        setText(String(support.hours));
      }}
      onChange={(e) => {
        setText(e.target.value);
        onSave({ ...support, hours: supportHoursFromInput(e.target.value, bound) });
      }}
    />
  );
}

// ------------------------------------------------------ activity availability

export function ActivityAvailabilityButton({ activityId, label }: { activityId: string; label: string }) {
  const { snapshot } = useAppState();
  const [open, setOpen] = useState(false);
  const editor = useAvailabilityEditor('activity', activityId);
  const marked = editor.cells.size > 0;
  return (
    <>
      <button
        type="button"
        className={'btn btn-sm ' + (marked ? 'btn-primary' : 'btn-ghost')}
        title="Disponibilidad de esta sesión (celdas, día o franja)"
        onClick={() => setOpen(true)}
      >
        {'Disponibilidad' + (marked ? ' •' : '')}
      </button>
      {open &&
        snapshot &&
        createPortal(
          <div className="modal-overlay" onClick={() => setOpen(false)}>
            <div className="modal-card act-avail-modal" role="dialog" aria-label={'Disponibilidad · ' + label} onClick={(e) => e.stopPropagation()}>
              <h3>{'Disponibilidad · ' + label}</h3>
              <p className="muted act-avail-note">
                Marca cuándo <b>esta sesión</b> no puede (o preferentemente no debe) colocarse. Celda: libre → no → pref. no. ⊘ de columna: todo el día. ⊘ de fila: toda la franja.
              </p>
              {editor.hasGrid ? (
                <>
                  <div className="act-avail-scroll">
                    <AvailabilityMatrix
                      days={editor.days}
                      slotsByDay={editor.slotsByDay}
                      cells={editor.cells}
                      groupState={editor.groupState}
                      maxRows={editor.maxRows}
                      onCycle={editor.cycle}
                      onToggleDay={editor.toggleDay}
                      onToggleRow={editor.toggleRow}
                    />
                  </div>
                  <AvailabilityLegend />
                </>
              ) : (
                <p className="muted">Define antes la distribución horaria.</p>
              )}
              <div className="modal-actions">
                {marked && (
                  <button type="button" className="btn btn-ghost btn-sm" onClick={() => void editor.clearAll()}>
                    Limpiar
                  </button>
                )}
                <button type="button" className="btn btn-sm" onClick={() => setOpen(false)}>
                  Listo
                </button>
              </div>
            </div>
          </div>,
          document.body,
        )}
    </>
  );
}

// --------------------------------------------------------------- entity rules

export interface EntityRulesButtonProps {
  entityType: Rule['entity_type'];
  entityId: string;
  label: string;
  kinds?: RuleKind[];
}

export function EntityRulesButton({ entityType, entityId, label, kinds }: EntityRulesButtonProps) {
  const { snapshot } = useAppState();
  const { run, refresh } = useActions();
  const [open, setOpen] = useState(false);
  const rules = snapshot?.rules ?? [];
  const [edits, setEdits] = useState<RuleEdits>(() => ruleEditsOf(rules, entityType, entityId));
  // Read again at every opening and closing and when the entity changes.
  useEffect(() => {
    setEdits(ruleEditsOf(snapshot?.rules ?? [], entityType, entityId));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [entityType, entityId, open]);

  const shown = ruleKinds.filter((k) => !kinds || kinds.includes(k.kind));
  const shownKinds = shown.map((k) => k.kind);
  const onlyMax = shownKinds.length === 1 && shownKinds[0] === 'max_per_day';
  const active = shown.some((k) => edits[k.kind].on);

  const change = (kind: RuleKind, patch: Partial<RuleEdit>) => {
    const next = { ...edits, [kind]: { ...edits[kind], ...patch } };
    setEdits(next);
    void run(api.setEntityRules(entityType, entityId, rulesToSend(snapshot?.rules ?? [], entityType, entityId, shownKinds, next)), refresh);
  };

  return (
    <>
      <button
        type="button"
        className={'btn btn-sm ' + (active ? 'btn-primary' : 'btn-ghost')}
        title={onlyMax ? 'Máximo de sesiones por día' : 'Reglas (evitar 1ª/última hora, máx. por día)'}
        onClick={() => setOpen(true)}
      >
        {(onlyMax ? 'Máx/día' : 'Reglas') + (active ? ' •' : '')}
      </button>
      {open &&
        createPortal(
          <div className="modal-overlay" onClick={() => setOpen(false)}>
            <div
              className="modal-card rule-card"
              role="dialog"
              aria-label={onlyMax ? 'Máx. por día · ' + label : 'Reglas de ' + label}
              onClick={(e) => e.stopPropagation()}
            >
              <h3>{onlyMax ? 'Máx. por día · ' + label : 'Reglas de ' + label}</h3>
              {shown.map((k) => {
                const e = edits[k.kind];
                return (
                  <div key={k.kind} className="rule-row">
                    <label className="day-toggle rule-head">
                      <input type="checkbox" className="cell-cb" checked={e.on} onChange={(ev) => change(k.kind, { on: ev.target.checked })} />
                      <span>
                        <span className="lbl">{k.label}</span>
                        <span className="muted rule-desc">{k.desc}</span>
                      </span>
                    </label>
                    {e.on && (
                      <div className="rule-controls">
                        <div className="seg">
                          <button type="button" className={e.hard ? 'active' : undefined} onClick={() => change(k.kind, { hard: true })}>
                            No puede
                          </button>
                          <button type="button" className={!e.hard ? 'active' : undefined} onClick={() => change(k.kind, { hard: false })}>
                            Pref. no
                          </button>
                        </div>
                        {k.kind === 'max_per_day' && (
                          <label className="rule-max">
                            máx
                            <MaxField value={e.max} onCommit={(max) => change(k.kind, { max })} />
                          </label>
                        )}
                        {!e.hard && (
                          <label className="rule-weight">
                            peso
                            <input
                              type="range"
                              min={1}
                              max={6}
                              value={e.weight}
                              onChange={(ev) => change(k.kind, { weight: Number(ev.target.value) })}
                            />
                            <span className="rule-weight-value">{e.weight}</span>
                          </label>
                        )}
                      </div>
                    )}
                  </div>
                );
              })}
              <div className="modal-actions">
                <button type="button" className="btn btn-sm" onClick={() => setOpen(false)}>
                  Listo
                </button>
              </div>
            </div>
          </div>,
          document.body,
        )}
    </>
  );
}

// The maximum per day: whole, at least 1; sent with every edit, the field
// keeps what is typed until it is left and then shows the maximum sent.
function MaxField({ value, onCommit }: { value: number; onCommit: (n: number) => void }) {
  return (
    <NumberField
      className="field"
      min={1}
      max={maxPerDayCap}
      style={{ width: 56 }}
      aria-label="Máximo por día"
      value={value}
      read={maxPerDayFromInput}
      onEdit={onCommit}
    />
  );
}
