// Availability of one resource as marked cells of the week: the axes of the
// matrix, the cell map of an entity, group states, the cycle rule and the
// lists sent when cells change; also the overview's entries.
import type { Activity, StateSnapshot } from '../client/records';

export type CellState = 'free' | 'no' | 'soft';
export type GroupState = CellState | 'mixed';
export type Pair = [string, string];

export interface AxisDay {
  id: string;
  label: string;
}
export interface AxisSlot {
  id: string;
  label: string;
  position: number;
}

export const cellKey = (dayId: string, slotId: string) => dayId + '\u0000' + slotId;
export const keyPair = (key: string): Pair => key.split('\u0000') as Pair;

export const stateText: Record<CellState, string> = {
  no: 'No disponible',
  soft: 'Preferentemente no',
  free: 'Libre',
};

const sortSlots = <T extends { start_min: number | null; position: number }>(list: T[]) =>
  list
    .map((s, i) => ({ s, i }))
    .sort((a, b) => (a.s.start_min ?? 0) - (b.s.start_min ?? 0) || a.s.position - b.s.position || a.i - b.i)
    .map((x) => x.s);

// Every row of the activities table asks for the same snapshot's axes.
const gridCache = new WeakMap<StateSnapshot, { days: AxisDay[]; slotsByDay: Map<string, AxisSlot[]> }>();

export function availabilityGrid(s: StateSnapshot): { days: AxisDay[]; slotsByDay: Map<string, AxisSlot[]> } {
  let grid = gridCache.get(s);
  if (!grid) gridCache.set(s, (grid = buildAvailabilityGrid(s)));
  return grid;
}

function buildAvailabilityGrid(s: StateSnapshot): { days: AxisDay[]; slotsByDay: Map<string, AxisSlot[]> } {
  const days = s.days
    .map((d, i) => ({ d, i }))
    .filter((x) => x.d.enabled)
    .sort((a, b) => a.d.position - b.d.position || a.i - b.i)
    .map((x) => ({ id: x.d.id, label: x.d.label }));
  const slotsByDay = new Map<string, AxisSlot[]>();
  const reduce = (x: { id: string; label: string; position: number }) => ({ id: x.id, label: x.label, position: x.position });
  const uniform = (s.project.grid_mode ?? 'uniform') === 'uniform';
  const template = uniform ? sortSlots(s.template_slots.filter((t) => t.kind !== 'break')).map(reduce) : [];
  for (const d of days) {
    slotsByDay.set(
      d.id,
      uniform ? template : sortSlots(s.periods.filter((p) => p.day_id === d.id && p.kind !== 'break')).map(reduce),
    );
  }
  return { days, slotsByDay };
}

export function cellStatesOf(s: StateSnapshot, kind: string, id: string): Map<string, 'no' | 'soft'> {
  const out = new Map<string, 'no' | 'soft'>();
  for (const u of s.unavailabilities) {
    if (u.resource !== kind || u.resource_id !== id) continue;
    const key = cellKey(u.day_id, u.period_id);

    out.set(key, u.hard ? 'no' : 'soft');
  }
  return out;
}

export function groupStateOf(cells: ReadonlyMap<string, 'no' | 'soft'>, pairs: readonly Pair[]): GroupState {
  if (pairs.length === 0) return 'free';
  const stateOf = (p: Pair): CellState => cells.get(cellKey(p[0], p[1])) ?? 'free';
  const first = stateOf(pairs[0]);
  return pairs.every((p) => stateOf(p) === first) ? first : 'mixed';
}

export function nextState(state: GroupState): CellState {
  return state === 'free' ? 'no' : state === 'no' ? 'soft' : state === 'soft' ? 'free' : 'no';
}

// The entity's whole mark lists after a change of `pairs` to `target`.
export function availabilityLists(
  cells: ReadonlyMap<string, 'no' | 'soft'>,
  pairs: readonly Pair[],
  target: CellState,
): { hard: Pair[]; soft: Pair[] } {
  const changed = new Set(pairs.map((p) => cellKey(p[0], p[1])));
  const hard: Pair[] = [];
  const soft: Pair[] = [];
  for (const [key, state] of cells) {
    if (changed.has(key)) continue;
    (state === 'no' ? hard : soft).push(keyPair(key));
  }
  if (target === 'no') hard.push(...pairs.map((p) => [p[0], p[1]] as Pair));
  if (target === 'soft') soft.push(...pairs.map((p) => [p[0], p[1]] as Pair));
  return { hard, soft };
}

export function dayPairs(dayId: string, slotsByDay: ReadonlyMap<string, AxisSlot[]>): Pair[] {
  return (slotsByDay.get(dayId) ?? []).map((s) => [dayId, s.id]);
}

export function rowPairs(row: number, days: readonly AxisDay[], slotsByDay: ReadonlyMap<string, AxisSlot[]>): Pair[] {
  const out: Pair[] = [];
  for (const d of days) {
    const slot = slotsByDay.get(d.id)?.[row];
    if (slot) out.push([d.id, slot.id]);
  }
  return out;
}

export function maxRowsOf(days: readonly AxisDay[], slotsByDay: ReadonlyMap<string, AxisSlot[]>): number {
  return Math.max(1, ...days.map((d) => slotsByDay.get(d.id)?.length ?? 0));
}

// ------------------------------------------------------------ the page

export type AvailKind = 'teacher' | 'group' | 'room' | 'activity';

export const availabilityTypes: { type: AvailKind; label: string; one: string; many: string }[] = [
  { type: 'teacher', label: 'Profesores', one: 'profesor', many: 'profesores' },
  { type: 'group', label: 'Grupos', one: 'grupo', many: 'grupos' },
  { type: 'room', label: 'Aulas', one: 'aula', many: 'aulas' },
  { type: 'activity', label: 'Sesiones', one: 'sesión', many: 'sesiones' },
];

export function activityDisplayName(a: Activity, s: StateSnapshot): string {
  const name = (list: readonly { id: string; name: string }[], id: string | null) =>
    id === null ? '' : (list.find((x) => x.id === id)?.name ?? '');
  const parts = [name(s.subjects, a.subject_id), name(s.groups, a.group_id), name(s.teachers, a.teacher_id)].filter((x) => x !== '');
  return parts.length > 0 ? parts.join(' · ') : a.id;
}

export function availEntities(s: StateSnapshot, type: AvailKind): { id: string; name: string }[] {
  if (type === 'activity') return s.activities.map((a) => ({ id: a.id, name: activityDisplayName(a, s) }));
  const list = type === 'teacher' ? s.teachers : type === 'group' ? s.groups : s.rooms;
  return list.map((x) => ({ id: x.id, name: x.name || x.id }));
}

const collator = new Intl.Collator('es');

export interface OverviewEntry {
  id: string;
  name: string;
  cells: Map<string, 'no' | 'soft'>;
}

export function overviewEntries(s: StateSnapshot, type: AvailKind): OverviewEntry[] {
  const names = new Map(availEntities(s, type).map((e) => [e.id, e.name]));
  const byId = new Map<string, Map<string, 'no' | 'soft'>>();
  for (const u of s.unavailabilities) {
    if (u.resource !== type) continue;
    let cells = byId.get(u.resource_id);
    if (!cells) byId.set(u.resource_id, (cells = new Map()));
    const key = cellKey(u.day_id, u.period_id);

    cells.set(key, u.hard ? 'no' : 'soft');
  }
  return [...byId]
    .map(([id, cells]) => ({ id, name: names.get(id) ?? id, cells }))
    .sort((a, b) => collator.compare(a.name, b.name));
}
