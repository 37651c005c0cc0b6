// The "Sesiones" page: the teaching load of one group, teacher or room (or
// of the activities lacking one), one row per activity with its supports,
// availability and maximum per day; rows are reordered by dragging.
import { useEffect, useMemo, useRef, useState, type DragEvent } from 'react';
import { api } from '../../client/api';
import type { Activity, ActivitySupport, StateSnapshot } from '../../client/records';
import {
  axisEntities,
  blockSizes,
  hoursFromInput,
  isActivityIncomplete,
  listedActivities,
  mergeSubsetOrder,
  previewOrder,
  pseudoIds,
  rowWarnings,
  selectionOf,
  type Axis,
} from '../../model/activities';
import { activityColumns, type ActivityColumnKey } from '../../model/activityColumns';
import { formatDuration, uniformSlotMinutes } from '../../model/gridModel';
import { newId, noGroupId, noRoomId, noTeacherId } from '../../model/listHelpers';
import {
  groupLimit,
  groupLimitMessage,
  overloadSets,
  roomLimit,
  roomLimitMessage,
  teacherLimit,
  teacherLimitMessage,
  type OverloadSets,
} from '../../model/loadLimits';
import { useActions, useAppState } from '../../store';
import { ConfirmDialog } from '../../widgets/ConfirmDialog';
import { GripIcon, TrashIcon } from '../../widgets/icons';
import { LazySelect } from '../../widgets/LazySelect';
import { SearchSelect, type SearchSelectOption } from '../../widgets/SearchSelect';
import { useInnerWidth } from '../../widgets/useMeasure';
import { WarnTip } from '../../widgets/WarnTip';
import { ActivityAvailabilityButton, AddSupportButton, EntityRulesButton, SupportRows, type StickProps } from './rowWidgets';

export interface ActivitiesEditorProps {
  focusId?: string;
  focusResource?: string;
}

const axisNoun: Record<Axis, string> = { group: 'grupo', teacher: 'profesor', room: 'aula' };
const pseudoNames: Record<string, string> = {
  [noGroupId]: 'sesiones sin grupo',
  [noTeacherId]: 'sesiones sin profesor',
  [noRoomId]: 'sesiones sin aula fijada',
};

export function ActivitiesEditor({ focusId, focusResource }: ActivitiesEditorProps) {
  const { snapshot, view, viewResourceId } = useAppState();
  const actions = useActions();
  const axis = view as Axis;
  const lastFocus = useRef<string | null>(null);

  // Focus requests: select the entity, or the group of the activity.
  useEffect(() => {
    if (!focusId) {
      lastFocus.current = null;
      return;
    }
    if (focusId === lastFocus.current || !snapshot) return;
    if (focusResource === 'group' || focusResource === 'teacher' || focusResource === 'room') {
      actions.setView(focusResource, focusId);
      lastFocus.current = focusId;
      return;
    }
    const a = snapshot.activities.find((x) => x.id === focusId);
    if (a) {
      actions.setView('group', a.group_id ?? noGroupId);
      lastFocus.current = focusId;
    }
  }, [focusId, focusResource, snapshot, actions]);

  const sets = useMemo(() => (snapshot ? overloadSets(snapshot) : null), [snapshot]);
  const options = useMemo(() => (snapshot && sets ? entityOptions(snapshot, axis, sets) : []), [snapshot, axis, sets]);
  if (!snapshot || !sets) return null;
  const rowFocus = focusId && (focusResource === 'activity' || !focusResource) ? focusId : null;

  const axes: [Axis, string][] = [
    ['group', 'Por grupo'],
    ['teacher', 'Por profesor'],
    ['room', 'Por aula'],
  ];
  const ready = snapshot.groups.length > 0 && snapshot.subjects.length > 0 && snapshot.teachers.length > 0;
  return (
    <div className="card">
      <div className="card-head">
        <h2>Sesiones</h2>
        <div className="seg">
          {axes.map(([a, label]) => (
            <button key={a} type="button" className={a === axis ? 'active' : undefined} onClick={() => actions.setView(a, null)}>
              {label}
            </button>
          ))}
        </div>
      </div>
      <div className="card-body">
        {ready ? (
          <ActivitiesBody snapshot={snapshot} sets={sets} axis={axis} viewResourceId={viewResourceId} options={options} rowFocus={rowFocus} />
        ) : (
          <p className="muted">Crea antes algún grupo, asignatura y profesor.</p>
        )}
      </div>
    </div>
  );
}

function entityOptions(s: StateSnapshot, axis: Axis, sets: OverloadSets): SearchSelectOption[] {
  const incomplete = new Set<string>();
  for (const a of s.activities) {
    if (!isActivityIncomplete(a)) continue;
    for (const id of [a.group_id, a.teacher_id, a.room_fixed]) if (id) incomplete.add(id);
  }
  const over = axis === 'group' ? sets.groups : axis === 'teacher' ? sets.teachers : sets.rooms;
  const out: SearchSelectOption[] = axisEntities(s, axis).map((e) => ({ id: e.id, name: e.name, warn: incomplete.has(e.id) || over.has(e.id) }));
  if (axis === 'group') {
    const n = s.activities.filter((a) => a.group_id === null).length;
    if (n > 0) out.push({ id: noGroupId, name: 'Sin grupo (' + n + ')', warn: true });
  } else if (axis === 'teacher') {
    const n = s.activities.filter((a) => a.teacher_id === null).length;
    if (n > 0) out.push({ id: noTeacherId, name: 'Sin profesor (' + n + ')', warn: true });
  } else {
    const n = s.activities.filter((a) => a.room_fixed === null).length;
    if (n > 0) out.push({ id: noRoomId, name: 'Sin aula fijada (' + n + ')', warn: false });
  }
  return out;
}

interface BodyProps {
  snapshot: StateSnapshot;
  sets: OverloadSets;
  axis: Axis;
  viewResourceId: string | null;
  options: SearchSelectOption[];
  rowFocus: string | null;
}

function ActivitiesBody({ snapshot: s, sets, axis, viewResourceId, options, rowFocus }: BodyProps) {
  const actions = useActions();
  const { run, refresh } = actions;
  const [pendingDelete, setPendingDelete] = useState<Activity | null>(null);
  const [dragged, setDragged] = useState<string | null>(null);
  const [preview, setPreview] = useState<string[] | null>(null);

  const selection = selectionOf(s, axis, viewResourceId);
  const pseudo = selection !== null && Object.values(pseudoIds).includes(selection);
  const real = selection !== null && !pseudo;
  const entity = real ? axisEntities(s, axis).find((e) => e.id === selection) : undefined;
  const selectionName = entity ? entity.name : selection && pseudo ? pseudoNames[selection] : '—';
  const listed = listedActivities(s, axis, selection);
  const exact = uniformSlotMinutes(s) !== null;
  const blocksOn = s.project.block_minutes !== null;

  const showGroup = !(axis === 'group' && real);
  const showTeacher = !(axis === 'teacher' && real);
  const showRoom = !(axis === 'room' && real);
  const [scrollBox, setScrollBox] = useState<HTMLDivElement | null>(null);
  const available = useInnerWidth(scrollBox);
  const layout = activityColumns({ axis, pseudo, blocksOn, available });
  const stick = stickProps(layout.columns);
  const columns = 1 + 1 + (showGroup ? 1 : 0) + (showTeacher ? 1 : 0) + 1 + (blocksOn ? 1 : 0) + (showRoom ? 1 : 0) + 4;

  const save = (a: Activity, change: Partial<Activity>) => run(api.upsertActivity({ ...a, ...change }), refresh);
  const saveSupport = (x: ActivitySupport) => void run(api.upsertActivitySupport(x), refresh);
  const deleteSupport = (id: string) => void run(api.deleteActivitySupport(id), refresh);

  const add = () =>
    void run(
      api.upsertActivity({
        id: newId('a'),
        group_id: axis === 'group' && real ? selection : null,
        subject_id: null,
        teacher_id: axis === 'teacher' && real ? selection : null,
        hours_per_week: 1,
        block_size: 1,
        room_required: [],
        room_fixed: axis === 'room' && real ? selection : null,
        position: 0,
      }),
      refresh,
    );

  // ----------------------------------------------------------- reordering
  const byId = new Map(listed.map((a) => [a.id, a]));
  const rows = preview ? (preview.map((id) => byId.get(id)).filter(Boolean) as Activity[]) : listed;
  const onDragOver = (e: DragEvent<HTMLTableSectionElement>) => {
    if (dragged === null || preview === null) return;
    e.preventDefault();
    e.dataTransfer.dropEffect = 'move';
    const row = (e.target as Element).closest<HTMLElement>('[data-activity-id]');
    const target = row?.dataset.activityId;
    if (!target) return;
    const block = [...e.currentTarget.querySelectorAll<HTMLElement>('tr[data-activity-id]')].filter((r) => r.dataset.activityId === target);
    const top = block[0].getBoundingClientRect().top;
    const bottom = block[block.length - 1].getBoundingClientRect().bottom;
    const next = previewOrder(preview, dragged, target, e.clientY > (top + bottom) / 2);
    if (next) setPreview(next);
  };
  const onDrop = (e: DragEvent<HTMLTableSectionElement>) => {
    if (dragged === null || preview === null) return;
    e.preventDefault();
    if (preview.some((id, i) => id !== listed[i]?.id)) void actions.reorderActivities(mergeSubsetOrder(s.activities, preview));
    setDragged(null);
    setPreview(null);
  };

  const pill = real && entity ? loadPill(s, axis, entity.id, sets, exact) : null;
  const teacherOptions = s.teachers;
  const roomOptions = s.rooms.map((r) => ({ id: r.id, name: r.capacity !== null ? r.name + ' (' + r.capacity + ')' : r.name }));
  const lookup = {
    group: new Map(s.groups.map((x) => [x.id, x])),
    teacher: new Map(s.teachers.map((x) => [x.id, x])),
    room: new Map(s.rooms.map((x) => [x.id, x])),
    subject: new Map(s.subjects.map((x) => [x.id, x])),
  };

  return (
    <>
      <div className="activities-bar">
        <SearchSelect
          options={options}
          value={selection}
          onChange={(id) => actions.setView(axis, id)}
          width={260}
          placeholder={'Buscar ' + axisNoun[axis] + '…'}
        />
        {pill}
        <span className="activities-gap" />
        <button type="button" className="btn btn-sm" onClick={add}>
          ＋ Añadir sesión
        </button>
      </div>
      {selection !== null && (
        <div className={'table-scroll' + (layout.tableWidth > available ? ' scrolls' : '')} ref={setScrollBox}>
          <table className="data activities" style={{ width: layout.tableWidth }}>
            <colgroup>
              {layout.columns.map((c) => (
                <col key={c.key} data-col={c.key} style={{ width: c.width }} />
              ))}
            </colgroup>
            <thead>
              <tr>
                <th {...stick('grip', 'grip-col')} aria-label="Reordenar" />
                <th {...stick('subject')}>Asignatura</th>
                {showGroup && <th {...stick('group')}>Grupo</th>}
                {showTeacher && <th {...stick('teacher')}>Profesor</th>}
                <th className="num">Horas</th>
                {blocksOn && (
                  <th className="num" title="Nº de huecos contiguos que ocupa cada sesión (H9)">
                    Bloque
                  </th>
                )}
                {showRoom && <th>Aula</th>}
                <th className="num">
                  {'Apoyo '}
                  <WarnTip
                    tone="info"
                    label="¿Qué es Apoyo?"
                    text="Profesor de apoyo (cotutoría) que asiste a algunas sesiones de esta clase, en los mismos huecos que el titular. Elige profesor y cuántas horas (entre 1 y el total de la sesión). Cuenta para el límite semanal del profesor de apoyo."
                  />
                </th>
                <th>Disponibilidad</th>
                <th>Máx/día</th>
                <th />
              </tr>
            </thead>
            <tbody className={dragged ? 'has-dragging' : undefined} onDragOver={onDragOver} onDrop={onDrop}>
              {rows.length === 0 && (
                <tr>
                  <td colSpan={columns} className="muted">
                    {/* As wide as the box shows, and kept in its sight: the
                        cell spans the whole table, which may be wider. */}
                    <div className="activities-empty" style={{ maxWidth: Math.max(0, available - 12) }}>
                      {'Sin sesiones para ' + selectionName + '. Pulsa «Añadir sesión».'}
                    </div>
                  </td>
                </tr>
              )}
              {rows.map((a) => (
                <ActivityRow
                  key={a.id}
                  a={a}
                  s={s}
                  sets={sets}
                  exact={exact}
                  blocksOn={blocksOn}
                  showGroup={showGroup}
                  showTeacher={showTeacher}
                  showRoom={showRoom}
                  lookup={lookup}
                  stick={stick}
                  teacherOptions={teacherOptions}
                  roomOptions={roomOptions}
                  focused={rowFocus === a.id}
                  dragging={dragged === a.id}
                  onSave={(change) => save(a, change)}
                  onAskDelete={() => setPendingDelete(a)}
                  onDragStart={(e) => {
                    e.dataTransfer.effectAllowed = 'move';
                    e.dataTransfer.setData('text/plain', a.id);
                    setDragged(a.id);
                    setPreview(listed.map((x) => x.id));
                  }}
                  onDragEnd={() => {
                    setDragged(null);
                    setPreview(null);
                  }}
                  supports={
                    <SupportRows
                      activity={a}
                      supports={s.supports.filter((x) => x.activity_id === a.id)}
                      teachers={s.teachers}
                      showGroup={showGroup}
                      showTeacher={showTeacher}
                      showRoom={showRoom}
                      blocksOn={blocksOn}
                      limitCtx={sets.ctx}
                      loadByTeacher={sets.loadTeacher}
                      exactHours={exact}
                      stick={stick}
                      onSave={saveSupport}
                      onDelete={deleteSupport}
                    />
                  }
                />
              ))}
            </tbody>
          </table>
        </div>
      )}
      {pendingDelete && (
        <ConfirmDialog
          title={
            'Borrar «' +
            ((pendingDelete.subject_id && lookup.subject.get(pendingDelete.subject_id)?.name) || 'Sin asignatura') +
            ' · ' +
            ((pendingDelete.group_id && lookup.group.get(pendingDelete.group_id)?.name) || 'el grupo') +
            '»'
          }
          message="Se eliminará esta sesión del grupo. Los horarios ya guardados, también el activo, conservan sus sesiones colocadas; la próxima generación ya no la incluirá. No se puede deshacer."
          confirmLabel="Borrar sesión"
          onCancel={() => setPendingDelete(null)}
          onConfirm={() => {
            const id = pendingDelete.id;
            setPendingDelete(null);
            void run(api.deleteActivity(id), refresh);
          }}
        />
      )}
    </>
  );
}

// The class and offset of the cells of the columns kept in view while the
// table scrolls sideways.
function stickProps(columns: { key: ActivityColumnKey; stickyLeft: number | null }[]): StickProps {
  const lefts = new Map(columns.map((c) => [c.key, c.stickyLeft]));
  const last = [...columns].reverse().find((c) => c.stickyLeft !== null)?.key;
  return (key, className) => {
    const left = lefts.get(key);
    if (left === null || left === undefined) return { className };
    const classes = [className, 'stick', key === last ? 'stick-last' : null].filter(Boolean).join(' ');
    return { className: classes, style: { left } };
  };
}

function loadPill(s: StateSnapshot, axis: Axis, id: string, sets: OverloadSets, exact: boolean) {
  const ctx = sets.ctx;
  let text: string;
  let over = false;
  let tipText = '';
  let tipLabel = '';
  if (axis === 'group') {
    const g = s.groups.find((x) => x.id === id)!;
    const load = sets.loadGroup.get(id) ?? 0;
    const check = groupLimit(g, load, ctx);
    text = check.limit > 0 ? load + ' ses. / ' + check.limit + ' huecos' : load + ' ses.';
    over = check.over;
    tipText = groupLimitMessage(g, load, check);
    tipLabel = g.name + ': más sesiones que huecos';
  } else if (axis === 'teacher') {
    const t = s.teachers.find((x) => x.id === id)!;
    const load = sets.loadTeacher.get(id) ?? 0;
    const check = teacherLimit(t, load, ctx);
    const inHours = ctx.unitIsHours && check.hoursMin !== null;
    text = inHours ? formatDuration(check.hoursMin as number) : load + ' ses.';
    if (check.max !== null) text += inHours ? ' / ' + check.max + ' h' : ' / ' + check.max + ' ses.';
    over = check.over;
    tipText = t.name + ': ' + teacherLimitMessage(load, check, ctx, exact);
    tipLabel = t.name + ': sobre el límite';
  } else {
    const r = s.rooms.find((x) => x.id === id)!;
    const load = sets.loadRoom.get(id) ?? 0;
    const check = roomLimit(r, load, ctx);
    text = check.limit > 0 ? load + ' fijadas / ' + check.limit : load + ' fijadas';
    over = check.over;
    tipText = roomLimitMessage(r, load, check);
    tipLabel = r.name + ': aula saturada';
  }
  return (
    <span className={'pill' + (over ? ' over' : '')}>
      {text}
      {over && <WarnTip label={tipLabel} text={tipText} />}
    </span>
  );
}

interface RowProps {
  a: Activity;
  s: StateSnapshot;
  sets: OverloadSets;
  exact: boolean;
  blocksOn: boolean;
  showGroup: boolean;
  showTeacher: boolean;
  showRoom: boolean;
  lookup: {
    group: Map<string, StateSnapshot['groups'][number]>;
    teacher: Map<string, StateSnapshot['teachers'][number]>;
    room: Map<string, StateSnapshot['rooms'][number]>;
    subject: Map<string, StateSnapshot['subjects'][number]>;
  };
  stick: StickProps;
  teacherOptions: StateSnapshot['teachers'];
  roomOptions: { id: string; name: string }[];
  focused: boolean;
  dragging: boolean;
  onSave: (change: Partial<Activity>) => Promise<boolean>;
  onAskDelete: () => void;
  onDragStart: (e: DragEvent<HTMLTableRowElement>) => void;
  onDragEnd: () => void;
  supports: React.ReactNode;
}

function ActivityRow(p: RowProps) {
  const { a, s, sets } = p;
  const row = useRef<HTMLTableRowElement>(null);
  useEffect(() => {
    if (p.focused) row.current?.scrollIntoView({ block: 'nearest', behavior: 'smooth' });
  });
  const subject = a.subject_id ? p.lookup.subject.get(a.subject_id) : undefined;
  const w = rowWarnings(a, s, sets, p.exact);
  const incomplete = w.incomplete;
  const overRow = w.over;
  const label = subject?.name ?? 'Sesión';

  const className =
    [p.focused && 'row-focus', incomplete && 'row-incomplete', overRow && 'row-over', p.dragging && 'row-dragging'].filter(Boolean).join(' ') ||
    undefined;

  const choice = (value: string | null, list: { id: string; name: string }[], field: keyof Activity, warn: boolean, aria: string) => (
    <LazySelect
      className={'field' + (warn ? ' warn' : '')}
      twoLines
      ariaLabel={aria}
      value={value}
      options={list}
      emptyLabel="—"
      onChange={(id) => void p.onSave({ [field]: id })}
    />
  );

  return (
    <>
      <tr
        ref={row}
        id={'act-row-' + a.id}
        className={className}
        title={incomplete ? 'Sesión incompleta: le falta profesor, asignatura o grupo.' : undefined}
        data-activity-id={a.id}
        draggable
        onDragStart={p.onDragStart}
        onDragEnd={p.onDragEnd}
      >
        <td {...p.stick('grip', 'grip-cell')}>
          <span className="grip-handle" title="Arrastra para reordenar">
            <GripIcon size={14} />
          </span>
        </td>
        <td {...p.stick('subject')}>{choice(a.subject_id, s.subjects, 'subject_id', w.subjectWarn, 'Asignatura')}</td>
        {p.showGroup && (
          <td {...p.stick('group')}>
            <span className="cell-warn">
              {choice(a.group_id, s.groups, 'group_id', w.groupWarn, 'Grupo')}
              {w.groupTip && <WarnTip label={w.groupTip.label} text={w.groupTip.text} />}
            </span>
          </td>
        )}
        {p.showTeacher && (
          <td {...p.stick('teacher')}>
            <span className="cell-warn">
              {choice(a.teacher_id, p.teacherOptions, 'teacher_id', w.teacherWarn, 'Profesor')}
              {w.teacherTip && <WarnTip label={w.teacherTip.label} text={w.teacherTip.text} />}
            </span>
          </td>
        )}
        <td className="num">
          <span className="hours-cell">
            <HoursField value={a.hours_per_week} onSave={(hours_per_week) => p.onSave({ hours_per_week })} />
            {w.blockTip && <WarnTip label={w.blockTip.label} text={w.blockTip.text} />}
          </span>
        </td>
        {p.blocksOn && (
          <td className="num">
            <select className="field" style={{ width: 56 }} aria-label="Bloque" value={a.block_size} onChange={(e) => void p.onSave({ block_size: Number(e.target.value) })}>
              {blockSizes.map((n) => (
                <option key={n} value={n}>
                  {n}
                </option>
              ))}
            </select>
          </td>
        )}
        {p.showRoom && (
          <td>
            <span className="cell-warn">
              <LazySelect
                className={'field' + (w.roomTip ? ' warn' : '')}
                twoLines
                ariaLabel="Aula"
                value={a.room_fixed}
                options={p.roomOptions}
                emptyLabel="cualquiera"
                onChange={(room_fixed) => void p.onSave({ room_fixed })}
              />
              {w.roomTip && <WarnTip label={w.roomTip.label} text={w.roomTip.text} />}
            </span>
          </td>
        )}
        <td className="num">
          <AddSupportButton activity={a} />
        </td>
        <td>
          <ActivityAvailabilityButton activityId={a.id} label={label} />
        </td>
        <td>
          <EntityRulesButton entityType="activity" entityId={a.id} label={label} kinds={['max_per_day']} />
        </td>
        <td>
          <button type="button" className="btn-del" title="Eliminar sesión" onClick={p.onAskDelete}>
            <TrashIcon size={14} />
          </button>
        </td>
      </tr>
      {p.supports}
    </>
  );
}

// The hours field sends on every change; a refused change shows the stored
// value again.
function HoursField({ value, onSave }: { value: number; onSave: (hours: number) => Promise<boolean> }) {
  const [text, setText] = useState(String(value));
  const stored = useRef(value);
  stored.current = value;
  const focused = useRef(false);
  // Quick typing sends one write per change; a value read back meanwhile
  // must not overwrite what is being typed.
  useEffect(() => {
    if (!focused.current) setText((t) => (hoursFromInput(t) === value && t.trim() !== '' ? t : String(value)));
  }, [value]);
  return (
    <input
      type="number"
      className="field"
      min={0}
      max={30}
      style={{ width: 48 }}
      aria-label="Horas"
      value={text}
      onFocus={() => (focused.current = true)}
      onBlur={() => {
        focused.current = false;
        setText(String(stored.current));
      }}
      onChange={(e) => {
        setText(e.target.value);
        void onSave(hoursFromInput(e.target.value)).then((ok) => {
          if (!ok) setText(String(stored.current));
        });
      }}
    />
  );
}
