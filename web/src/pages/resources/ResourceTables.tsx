// The tables of teachers, groups, rooms and subjects. Every cell writes its
// whole record when it is left and the state is read again; a draft row adds
// an entity; a delete asks first and says what goes with the entity.
import { useRef, useState, type ReactNode } from 'react';
import { api } from '../../client/api';
import type { Group, Room, StateSnapshot, Subject, Teacher } from '../../client/records';
import { nextFreeColor, paletteColor } from '../../model/colors';
import { teachingSlotCount, uniformSlotMinutes } from '../../model/gridModel';
import { groupLoads, roomFixedLoads, subjectBreakdown, subjectUses, teacherLoads } from '../../model/loadSums';
import { newId } from '../../model/listHelpers';
import {
  groupLimit,
  groupLimitMessage,
  loadContext,
  roomLimit,
  roomLimitMessage,
  teacherLimit,
  teacherLimitMessage,
} from '../../model/loadLimits';
import {
  deleteQuestion,
  departmentOptions,
  entityPillText,
  maxGroupSize,
  maxRoomCapacity,
  teacherMaxCap,
  teacherPillTexts,
  weekSessionCap,
  type ResourceKind,
} from '../../model/resourceTables';
import { fitColumns, type ColumnNeed } from '../../model/tableLayout';
import { useActions, useAppState } from '../../store';
import { ColorInput } from '../../widgets/ColorInput';
import { ConfirmDialog } from '../../widgets/ConfirmDialog';
import { DraftRow } from '../../widgets/DraftRow';
import { FeaturesInput } from '../../widgets/FeaturesInput';
import { ShuffleIcon, TrashIcon } from '../../widgets/icons';
import { NameField } from '../../widgets/NameField';
import { NumberCell } from '../../widgets/NumberCell';
import { SortHeader, useSortMode } from '../../widgets/SortHeader';
import { HoverTip } from '../../widgets/HoverTip';
import { useInnerWidth, useWidest } from '../../widgets/useMeasure';
import { WarnTip } from '../../widgets/WarnTip';

type Entity = Teacher | Group | Room | Subject;

// State and writes shared by the four tables.
function useTable<T extends Entity>(list: readonly T[], write: (x: T) => Promise<unknown>, remove: (id: string) => Promise<unknown>) {
  const { run, refresh } = useActions();
  const [draftOpen, setDraftOpen] = useState(false);
  const [pending, setPending] = useState<T | null>(null);
  const sort = useSortMode(list);
  return {
    draftOpen,
    openDraft: () => setDraftOpen(true),
    closeDraft: () => setDraftOpen(false),
    create: async (x: T) => {
      if (await run(write(x), refresh)) setDraftOpen(false);
    },
    // Ends once the write and the read after it are done (false on failure).
    save: (x: T) => run(write(x), refresh),
    pending,
    ask: setPending,
    confirmDelete: () => {
      const target = pending;
      setPending(null);
      if (target) void run(remove(target.id), refresh);
    },
    // Automatic colours: every entity in the snapshot's order, side by side.
    recolour: (withColour: (x: T, color: string) => T) =>
      void run(Promise.all(list.map((x, i) => write(withColour(x, paletteColor(i))))), refresh),
    sort,
  };
}

function DeleteQuestion({ kind, entity, snapshot, onConfirm, onCancel }: {
  kind: ResourceKind;
  entity: Entity;
  snapshot: StateSnapshot;
  onConfirm: () => void;
  onCancel: () => void;
}) {
  const q = deleteQuestion(kind, entity, snapshot);
  return <ConfirmDialog title={q.title} message={q.message} confirmLabel={q.confirmLabel} onConfirm={onConfirm} onCancel={onCancel} />;
}

function Card({ title, addDisabled, onAdd, children }: { title: string; addDisabled: boolean; onAdd: () => void; children: ReactNode }) {
  return (
    <div className="card">
      <div className="card-head">
        <h2>{title}</h2>
        <button type="button" className="btn btn-sm res-add" disabled={addDisabled} onClick={onAdd}>
          ＋ Añadir
        </button>
      </div>
      <div className="card-body">{children}</div>
    </div>
  );
}

const DeleteButton = ({ onClick }: { onClick: () => void }) => (
  <button type="button" className="btn-del" title="Eliminar" onClick={onClick}>
    <TrashIcon size={14} />
  </button>
);

const EmptyRow = ({ columns, text }: { columns: number; text: string }) => (
  <tr>
    <td colSpan={columns} className="muted">
      {text}
    </td>
  </tr>
);

function Pill({ over, tipLabel, tipText, children, load }: { over: boolean; tipLabel: string; tipText: string; children: ReactNode; load?: boolean }) {
  return (
    <span className={'pill' + (load ? ' load' : '') + (over ? ' over' : '')}>
      {children}
      {over && <WarnTip label={tipLabel} text={tipText} />}
    </span>
  );
}

// The name column wants about thirty characters (the other columns give way
// first) and keeps about twenty whatever the window (148 px of text at
// 13 px), with the field's padding and border and the cell's padding.
const nameColumn: ColumnNeed = { want: 250, min: 184, grow: 1 };
// A load pill's column: the width it is given when there is room, and at
// least the widest pill of the table with the cell's padding.
const pillColumn = (want: number, header: number, widestPill: number): ColumnNeed => ({ want, min: Math.max(header, widestPill + 20) });
// The delete button (28 px) with a narrower padding than other cells.
const deleteColumn: ColumnNeed = { want: 44, min: 38 };

// A table whose columns share the width of its box (tableLayout): the
// columns after the name give way first; past their least widths the table
// scrolls sideways and its name column stays in view. Its sideways
// scrollbar is then a rail kept at the bottom of the work area while the
// table is in sight, not under its last row.
function FittedTable({ columns, children }: { columns: (widestPill: number) => ColumnNeed[]; children: ReactNode }) {
  const [box, setBox] = useState<HTMLDivElement | null>(null);
  const rail = useRef<HTMLDivElement>(null);
  const available = useInnerWidth(box);
  const widestPill = useWidest(box, 'tbody .pill');
  const layout = fitColumns(columns(widestPill), available);
  return (
    <>
      <div
        className={'table-scroll' + (layout.scrolls ? ' scrolls has-rail' : '')}
        ref={setBox}
        onScroll={(e) => {
          if (rail.current) rail.current.scrollLeft = e.currentTarget.scrollLeft;
        }}
      >
        <table className="data res-table" style={{ width: layout.tableWidth }}>
          <colgroup>
            {layout.widths.map((w, i) => (
              <col key={i} style={{ width: w }} />
            ))}
          </colgroup>
          {children}
        </table>
      </div>
      {layout.scrolls && (
        <div
          className="table-rail"
          ref={rail}
          aria-hidden="true"
          onScroll={(e) => {
            if (box) box.scrollLeft = e.currentTarget.scrollLeft;
          }}
        >
          <div style={{ width: layout.tableWidth, height: 1 }} />
        </div>
      )}
    </>
  );
}

// ------------------------------------------------------------------ teachers

export function TeachersTable() {
  const { snapshot } = useAppState();
  if (!snapshot) return null;
  return <TeachersCard snapshot={snapshot} />;
}

function TeachersCard({ snapshot }: { snapshot: StateSnapshot }) {
  const t = useTable(snapshot.teachers, api.upsertTeacher, api.deleteTeacher);
  const ctx = loadContext(snapshot);
  const loads = teacherLoads(snapshot);
  const exact = uniformSlotMinutes(snapshot) !== null;
  const hoursUnit = (snapshot.preferences?.teacher_load_unit ?? 'hours') === 'hours';
  const globalMax = snapshot.preferences?.teacher_max_hours ?? null;
  const maxCap = teacherMaxCap(ctx);
  return (
    <Card title="Profesores" addDisabled={t.draftOpen} onAdd={t.openDraft}>
      <FittedTable
        columns={(widestPill) => [
          nameColumn,
          { want: 180, min: 135 },
          hoursUnit ? { want: 118, min: 108 } : { want: 126, min: 126 },
          // Room for the longest load pill when there is room, over the limit
          // with its "!" (for example "22 h 55 min / 20 h 25 ses. !").
          pillColumn(236, 72, widestPill),
          { want: 96, min: 91 },
          deleteColumn,
        ]}
      >
        <thead>
          <tr>
            <SortHeader mode={t.sort.mode} onToggle={t.sort.toggle} />
            <th>Departamento</th>
            <th className="num">{hoursUnit ? 'Máx. h/sem' : 'Máx. ses/sem'}</th>
            <th className="num">Carga</th>
            <th className="num th-inline">
              Color
              <button
                type="button"
                className="btn-icon color-shuffle"
                title="Asignar colores automáticamente a todos"
                onClick={() => t.recolour((x, color) => ({ ...x, color }))}
              >
                <ShuffleIcon size={13} />
              </button>
            </th>
            <th />
          </tr>
        </thead>
        <tbody>
          {t.draftOpen && (
            <DraftRow
              columns={6}
              placeholder="Nombre del profesor"
              onCancel={t.closeDraft}
              onCreate={(name) =>
                void t.create({
                  id: newId('t'),
                  name,
                  color: nextFreeColor(snapshot.teachers.map((x) => x.color)),
                  department: null,
                  max_hours: null,
                })
              }
            />
          )}
          {t.sort.sorted.map((x) => {
            const load = loads.get(x.id) ?? 0;
            const check = teacherLimit(x, load, ctx);
            const pill = teacherPillTexts(load, check, ctx.unitIsHours);
            return (
              <tr key={x.id}>
                <td>
                  <NameField value={x.name} required onCommit={(name) => t.save({ ...x, name })} />
                </td>
                <td>
                  <DepartmentField teacher={x} onCommit={(department) => t.save({ ...x, department })} />
                </td>
                <td className="num">
                  <NumberCell
                    value={x.max_hours}
                    width={64}
                    max={maxCap}
                    placeholder={globalMax !== null ? String(globalMax) : '—'}
                    title={globalMax !== null ? 'Vacío = límite global (' + globalMax + ').' : 'Vacío = sin límite.'}
                    onCommit={(max_hours) => t.save({ ...x, max_hours })}
                  />
                </td>
                <td className="num nowrap">
                  <Pill
                    load
                    over={check.over}
                    tipLabel={x.name + ': sobre el límite'}
                    tipText={teacherLimitMessage(load, check, ctx, exact)}
                  >
                    <span className="load-main">{pill.main}</span>
                    {pill.sub !== null && <span className="load-sub">{pill.sub}</span>}
                  </Pill>
                </td>
                <td className="num">
                  <ColorInput value={x.color} onChange={(color) => t.save({ ...x, color })} />
                </td>
                <td>
                  <div className="row-actions">
                    <DeleteButton onClick={() => t.ask(x)} />
                  </div>
                </td>
              </tr>
            );
          })}
          {snapshot.teachers.length === 0 && <EmptyRow columns={6} text="Sin profesores." />}
        </tbody>
      </FittedTable>
      <datalist id="vestrano-dept-options">
        {departmentOptions(snapshot.teachers).map((d) => (
          <option key={d} value={d} />
        ))}
      </datalist>
      {t.pending && (
        <DeleteQuestion kind="teacher" entity={t.pending} snapshot={snapshot} onConfirm={t.confirmDelete} onCancel={() => t.ask(null)} />
      )}
    </Card>
  );
}

function DepartmentField({ teacher, onCommit }: { teacher: Teacher; onCommit: (d: string | null) => void }) {
  const [text, setText] = useState(teacher.department ?? '');
  return (
    <input
      type="text"
      className="field"
      list="vestrano-dept-options"
      placeholder="Matemáticas…"
      value={text}
      onChange={(e) => setText(e.target.value)}
      onBlur={() => onCommit(text.trim() === '' ? null : text.trim())}
    />
  );
}

// -------------------------------------------------------------------- groups

function calendarPlaceholder(snapshot: StateSnapshot) {
  const n = teachingSlotCount(snapshot);
  return { n, placeholder: n > 0 ? String(n) : 'auto' };
}

export function GroupsTable() {
  const { snapshot } = useAppState();
  if (!snapshot) return null;
  return <GroupsCard snapshot={snapshot} />;
}

function GroupsCard({ snapshot }: { snapshot: StateSnapshot }) {
  const t = useTable(snapshot.groups, api.upsertGroup, api.deleteGroup);
  const ctx = loadContext(snapshot);
  const loads = groupLoads(snapshot.activities);
  const { n, placeholder } = calendarPlaceholder(snapshot);
  const sessionCap = weekSessionCap(ctx);
  return (
    <Card title="Grupos" addDisabled={t.draftOpen} onAdd={t.openDraft}>
      <FittedTable columns={(widestPill) => [nameColumn, { want: 100, min: 92 }, { want: 118, min: 96 }, pillColumn(150, 72, widestPill), deleteColumn]}>
        <thead>
          <tr>
            <SortHeader mode={t.sort.mode} onToggle={t.sort.toggle} />
            <th className="num">Alumnos</th>
            <th className="num">Máx. ses.</th>
            <th className="num">Carga</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {t.draftOpen && (
            <DraftRow
              columns={5}
              placeholder="Nombre del grupo"
              onCancel={t.closeDraft}
              onCreate={(name) => void t.create({ id: newId('g'), name, size: null, max_sessions: null })}
            />
          )}
          {t.sort.sorted.map((x) => {
            const load = loads.get(x.id) ?? 0;
            const check = groupLimit(x, load, ctx);
            return (
              <tr key={x.id}>
                <td>
                  <NameField value={x.name} required onCommit={(name) => t.save({ ...x, name })} />
                </td>
                <td className="num">
                  <NumberCell value={x.size} width={72} max={maxGroupSize} ariaLabel="Alumnos" placeholder="—" onCommit={(size) => t.save({ ...x, size })} />
                </td>
                <td className="num">
                  <NumberCell
                    value={x.max_sessions}
                    width={72}
                    max={sessionCap}
                    placeholder={placeholder}
                    title={n > 0 ? 'Vacío = huecos del calendario (' + n + ').' : 'Vacío = huecos del calendario.'}
                    onCommit={(max_sessions) => t.save({ ...x, max_sessions })}
                  />
                </td>
                <td className="num">
                  <Pill over={check.over} tipLabel={x.name + ': más sesiones que huecos'} tipText={groupLimitMessage(x, load, check)}>
                    {entityPillText(load, check.limit)}
                  </Pill>
                </td>
                <td>
                  <div className="row-actions">
                    <DeleteButton onClick={() => t.ask(x)} />
                  </div>
                </td>
              </tr>
            );
          })}
          {snapshot.groups.length === 0 && <EmptyRow columns={5} text="Sin grupos." />}
        </tbody>
      </FittedTable>
      {t.pending && (
        <DeleteQuestion kind="group" entity={t.pending} snapshot={snapshot} onConfirm={t.confirmDelete} onCancel={() => t.ask(null)} />
      )}
    </Card>
  );
}

// --------------------------------------------------------------------- rooms

export function RoomsTable() {
  const { snapshot } = useAppState();
  if (!snapshot) return null;
  return <RoomsCard snapshot={snapshot} />;
}

function RoomsCard({ snapshot }: { snapshot: StateSnapshot }) {
  const t = useTable(snapshot.rooms, api.upsertRoom, api.deleteRoom);
  const ctx = loadContext(snapshot);
  const loads = roomFixedLoads(snapshot.activities);
  const { n, placeholder } = calendarPlaceholder(snapshot);
  const sessionCap = weekSessionCap(ctx);
  return (
    <Card title="Aulas" addDisabled={t.draftOpen} onAdd={t.openDraft}>
      <FittedTable
        columns={(widestPill) => [
          nameColumn,
          { want: 220, min: 151 },
          { want: 110, min: 102 },
          { want: 118, min: 94 },
          pillColumn(110, 78, widestPill),
          deleteColumn,
        ]}
      >
        <thead>
          <tr>
            <SortHeader mode={t.sort.mode} onToggle={t.sort.toggle} />
            <th>Características</th>
            <th className="num">Capacidad</th>
            <th className="num">Máx. ses.</th>
            <th className="num">Fijadas</th>
            <th />
          </tr>
        </thead>
        <tbody>
          {t.draftOpen && (
            <DraftRow
              columns={6}
              placeholder="Nombre del aula"
              onCancel={t.closeDraft}
              onCreate={(name) => void t.create({ id: newId('r'), name, features: [], capacity: null, max_sessions: null })}
            />
          )}
          {t.sort.sorted.map((x) => {
            const load = loads.get(x.id) ?? 0;
            const check = roomLimit(x, load, ctx);
            return (
              <tr key={x.id}>
                <td>
                  <NameField value={x.name} required onCommit={(name) => t.save({ ...x, name })} />
                </td>
                <td>
                  <FeaturesInput value={x.features} onCommit={(features) => t.save({ ...x, features })} />
                </td>
                <td className="num">
                  <NumberCell value={x.capacity} width={72} max={maxRoomCapacity} ariaLabel="Capacidad" placeholder="—" onCommit={(capacity) => t.save({ ...x, capacity })} />
                </td>
                <td className="num">
                  <NumberCell
                    value={x.max_sessions}
                    width={72}
                    max={sessionCap}
                    placeholder={placeholder}
                    title={
                      n > 0
                        ? 'Vacío = huecos del calendario (' + n + '). Cuenta las sesiones fijadas a esta aula.'
                        : 'Vacío = huecos del calendario. Cuenta las sesiones fijadas a esta aula.'
                    }
                    onCommit={(max_sessions) => t.save({ ...x, max_sessions })}
                  />
                </td>
                <td className="num">
                  <Pill over={check.over} tipLabel={x.name + ': aula saturada'} tipText={roomLimitMessage(x, load, check)}>
                    {entityPillText(load, check.limit)}
                  </Pill>
                </td>
                <td>
                  <DeleteButton onClick={() => t.ask(x)} />
                </td>
              </tr>
            );
          })}
          {snapshot.rooms.length === 0 && <EmptyRow columns={6} text="Sin aulas." />}
        </tbody>
      </FittedTable>
      {t.pending && (
        <DeleteQuestion kind="room" entity={t.pending} snapshot={snapshot} onConfirm={t.confirmDelete} onCancel={() => t.ask(null)} />
      )}
    </Card>
  );
}

// ------------------------------------------------------------------ subjects

export function SubjectsTable() {
  const { snapshot } = useAppState();
  if (!snapshot) return null;
  return <SubjectsCard snapshot={snapshot} />;
}

function SubjectsCard({ snapshot }: { snapshot: StateSnapshot }) {
  const t = useTable(snapshot.subjects, api.upsertSubject, api.deleteSubject);
  const uses = subjectUses(snapshot.activities);
  const breakdown = subjectBreakdown(snapshot.activities, snapshot.groups, snapshot.teachers);
  return (
    <Card title="Asignaturas" addDisabled={t.draftOpen} onAdd={t.openDraft}>
      <FittedTable columns={() => [nameColumn, { want: 220, min: 136 }, { want: 96, min: 92 }, { want: 160, min: 112 }, deleteColumn]}>
        <thead>
          <tr>
            <SortHeader mode={t.sort.mode} onToggle={t.sort.toggle} />
            <th>Requiere aula</th>
            <th className="num th-inline">
              Color
              <button
                type="button"
                className="btn-icon color-shuffle"
                title="Asignar colores automáticamente a todas"
                onClick={() => t.recolour((x, color) => ({ ...x, color }))}
              >
                <ShuffleIcon size={13} />
              </button>
            </th>
            <th className="num th-inline">
              {'Usos '}
              <WarnTip
                tone="info"
                label="¿Qué es Usos?"
                text="Nº de sesiones (grupo×profesor) que usan esta asignatura y total de sesiones semanales. Pasa el ratón sobre una celda para ver el desglose por grupo y profesor."
              />
            </th>
            <th />
          </tr>
        </thead>
        <tbody>
          {t.draftOpen && (
            <DraftRow
              columns={5}
              placeholder="Nombre de la asignatura"
              onCancel={t.closeDraft}
              onCreate={(name) =>
                void t.create({ id: newId('s'), name, features: [], color: nextFreeColor(snapshot.subjects.map((x) => x.color)) })
              }
            />
          )}
          {t.sort.sorted.map((x) => {
            const u = uses.get(x.id);
            const entries = breakdown.get(x.id) ?? [];
            return (
              <tr key={x.id}>
                <td>
                  <NameField value={x.name} required onCommit={(name) => t.save({ ...x, name })} />
                </td>
                <td>
                  <FeaturesInput value={x.features} onCommit={(features) => t.save({ ...x, features })} />
                </td>
                <td className="num">
                  <ColorInput value={x.color} onChange={(color) => t.save({ ...x, color })} />
                </td>
                <td className="num">
                  {u && u.count > 0 ? (
                    <HoverTip
                      className="warn-tip usos-cell"
                      label={x.name + ': ' + u.count + ' sesiones (grupo×profesor), ' + u.hours + ' en total'}
                      bubbleClass="breakdown-pop"
                      mark={<span className="usos-text">{u.count + '× · ' + u.hours + ' ses.'}</span>}
                    >
                      <span className="breakdown-head">{'Desglose · ' + x.name}</span>
                      {entries.length === 0 ? (
                        <span className="muted">Sin sesiones.</span>
                      ) : (
                        <ul className="breakdown-list">
                          {entries.map((e, i) => (
                            <li key={i}>
                              <span className="bd-who">{e.teacher ? e.group + ' · ' + e.teacher : e.group}</span>
                              <span className="bd-hours">{e.hours + ' ses.'}</span>
                            </li>
                          ))}
                        </ul>
                      )}
                      <span className="breakdown-foot">{u.count + ' sesiones · ' + u.hours + ' en total'}</span>
                    </HoverTip>
                  ) : (
                    <span className="muted">—</span>
                  )}
                </td>
                <td>
                  <DeleteButton onClick={() => t.ask(x)} />
                </td>
              </tr>
            );
          })}
          {snapshot.subjects.length === 0 && <EmptyRow columns={5} text="Sin asignaturas." />}
        </tbody>
      </FittedTable>
      {t.pending && (
        <DeleteQuestion kind="subject" entity={t.pending} snapshot={snapshot} onConfirm={t.confirmDelete} onCancel={() => t.ask(null)} />
      )}
    </Card>
  );
}
