// What the activities page computes: the listed activities of a selection,
// the hours rule, the reorder of a filtered list, the support hours, and the
// rule list sent by the rules dialog.
import type { Activity, ActivitySupport, Rule, RuleKind, StateSnapshot } from '../client/records';
import { noGroupId, noRoomId, noTeacherId } from './listHelpers';
import {
  groupLimit,
  groupLimitMessage,
  isActivityOverloaded,
  roomLimit,
  roomLimitMessage,
  teacherLimit,
  teacherLimitMessage,
  type OverloadSets,
} from './loadLimits';

export type Axis = 'group' | 'teacher' | 'room';

export const maxHoursPerWeek = 30;
export const blockSizes = [1, 2, 3];
export const pseudoIds: Record<Axis, string> = { group: noGroupId, teacher: noTeacherId, room: noRoomId };

export function axisEntities(s: StateSnapshot, axis: Axis): { id: string; name: string }[] {
  return axis === 'group' ? s.groups : axis === 'teacher' ? s.teachers : s.rooms;
}

export function selectionOf(s: StateSnapshot, axis: Axis, viewResourceId: string | null): string | null {
  const entities = axisEntities(s, axis);
  if (viewResourceId !== null && (entities.some((e) => e.id === viewResourceId) || Object.values(pseudoIds).includes(viewResourceId))) {
    return viewResourceId;
  }
  return entities[0]?.id ?? null;
}

export function listedActivities(s: StateSnapshot, axis: Axis, selection: string | null): Activity[] {
  if (selection === null) return [];
  if (axis === 'group') return s.activities.filter((a) => (selection === noGroupId ? a.group_id === null : a.group_id === selection));
  if (axis === 'teacher') {
    if (selection === noTeacherId) return s.activities.filter((a) => a.teacher_id === null);
    const supported = new Set(s.supports.filter((x) => x.teacher_id === selection).map((x) => x.activity_id));
    return s.activities.filter((a) => a.teacher_id === selection || supported.has(a.id));
  }
  return s.activities.filter((a) => (selection === noRoomId ? a.room_fixed === null : a.room_fixed === selection));
}

export function isActivityIncomplete(a: Activity): boolean {
  return a.teacher_id === null || a.subject_id === null || a.group_id === null;
}

// Hours as typed: whole, 0 to 30, an empty field 0.
export function hoursFromInput(text: string): number {
  const v = Number(text);
  if (text.trim() === '' || !Number.isFinite(v)) return 0;
  return Math.min(maxHoursPerWeek, Math.max(0, Math.floor(v)));
}

// Support hours as typed: whole, 1 to the activity's hours (at least 1).
export function supportHoursFromInput(text: string, activityHours: number): number {
  const bound = Math.max(1, activityHours);
  const v = Number(text);
  const n = text.trim() === '' || !Number.isFinite(v) ? 1 : Math.floor(v);
  return Math.min(bound, Math.max(1, n));
}

// The most sessions a day a rule can ask for.
export const maxPerDayCap = 9;

// A maximum per day as typed: whole, 1 to 9 (an empty field gives 1).
export function maxPerDayFromInput(text: string): number {
  const v = Number(text);
  if (text.trim() === '' || !Number.isFinite(v)) return 1;
  return Math.min(maxPerDayCap, Math.max(1, Math.floor(v)));
}

// The full order after a subset was reordered: each place of the subset
// takes the subset's next id; leftovers go last.
export function mergeSubsetOrder(all: readonly { id: string }[], subsetOrder: readonly string[]): string[] {
  const subset = new Set(subsetOrder);
  const queue = [...subsetOrder];
  const out: string[] = [];
  for (const a of all) {
    if (subset.has(a.id)) {
      const next = queue.shift();
      if (next !== undefined) out.push(next);
    } else out.push(a.id);
  }
  return [...out, ...queue];
}

// The preview order while a row is dragged over another.
export function previewOrder(preview: readonly string[], dragged: string, target: string, after: boolean): string[] | null {
  if (target === dragged) return null;
  const rest = preview.filter((id) => id !== dragged);
  const at = rest.indexOf(target);
  if (at < 0) return null;
  rest.splice(after ? at + 1 : at, 0, dragged);
  return rest.every((id, i) => id === preview[i]) ? null : rest;
}

export function supportCandidate(a: Activity, supports: readonly ActivitySupport[], teachers: readonly { id: string }[]): string | null {
  const taken = new Set(supports.filter((x) => x.activity_id === a.id).map((x) => x.teacher_id));
  return teachers.find((t) => t.id !== a.teacher_id && !taken.has(t.id))?.id ?? null;
}

// ------------------------------------------------------------------ rules

export const ruleKinds: { kind: RuleKind; label: string; desc: string }[] = [
  { kind: 'avoid_first', label: 'Evitar 1ª hora', desc: 'No colocar al inicio del día.' },
  { kind: 'avoid_last', label: 'Evitar última hora', desc: 'No colocar al final del día.' },
  { kind: 'max_per_day', label: 'Máx. por día', desc: 'Limitar sesiones por día.' },
];

export interface RuleEdit {
  on: boolean;
  hard: boolean;
  weight: number;
  max: number;
}

export type RuleEdits = Record<RuleKind, RuleEdit>;

export function ruleEditsOf(rules: readonly Rule[], entityType: string, entityId: string): RuleEdits {
  const edits = Object.fromEntries(ruleKinds.map((k) => [k.kind, { on: false, hard: false, weight: 4, max: 1 }])) as RuleEdits;
  // The snapshot lists rules by entity type, entity id, kind and id.
  for (const r of rules) {
    if (r.entity_type !== entityType || r.entity_id !== entityId) continue;
    edits[r.kind] = { on: true, hard: r.hard, weight: r.weight, max: r.max_per_day ?? 1 };
  }
  return edits;
}

export function rulesToSend(
  rules: readonly Rule[],
  entityType: Rule['entity_type'],
  entityId: string,
  shown: readonly RuleKind[],
  edits: RuleEdits,
): Rule[] {
  const kept = rules
    .filter((r) => r.entity_type === entityType && r.entity_id === entityId && !shown.includes(r.kind))
    .map((r) => ({ ...r, id: '' }));
  const fresh = ruleKinds
    .filter((k) => shown.includes(k.kind) && edits[k.kind].on)
    .map((k) => ({
      id: '',
      entity_type: entityType,
      entity_id: entityId,
      kind: k.kind,
      hard: edits[k.kind].hard,
      weight: edits[k.kind].weight,
      max_per_day: k.kind === 'max_per_day' ? edits[k.kind].max : null,
    }));
  return [...kept, ...fresh];
}

// ------------------------------------------------------------ row warnings

export interface RowWarnings {
  incomplete: boolean;
  over: boolean;
  subjectWarn: boolean;
  groupWarn: boolean;
  groupTip: { label: string; text: string } | null;
  teacherWarn: boolean;
  teacherTip: { label: string; text: string } | null;
  blockTip: { label: string; text: string } | null;
  roomTip: { label: string; text: string } | null;
}

export function rowWarnings(a: Activity, s: StateSnapshot, sets: OverloadSets, exact: boolean): RowWarnings {
  const group = a.group_id ? s.groups.find((x) => x.id === a.group_id) : undefined;
  const teacher = a.teacher_id ? s.teachers.find((x) => x.id === a.teacher_id) : undefined;
  const room = a.room_fixed ? s.rooms.find((x) => x.id === a.room_fixed) : undefined;
  const groupLoad = group ? (sets.loadGroup.get(group.id) ?? 0) : 0;
  const groupCheck = group ? groupLimit(group, groupLoad, sets.ctx) : null;
  const teacherLoad = teacher ? (sets.loadTeacher.get(teacher.id) ?? 0) : 0;
  const teacherCheck = teacher ? teacherLimit(teacher, teacherLoad, sets.ctx) : null;
  const roomLoad = room ? (sets.loadRoom.get(room.id) ?? 0) : 0;
  const roomCheck = room ? roomLimit(room, roomLoad, sets.ctx) : null;

  const capacity =
    group && room && group.size && room.capacity && group.size > room.capacity
      ? group.name + ' (' + group.size + ' alumnos) supera la capacidad del aula «' + room.name + '» (' + room.capacity + ' plazas).'
      : null;
  const saturated = room && roomCheck?.over ? roomLimitMessage(room, roomLoad, roomCheck) : null;
  let roomTip: RowWarnings['roomTip'] = null;
  if (room && (capacity || saturated)) {
    roomTip = {
      label:
        capacity && saturated
          ? room.name + ': aforo insuficiente y aula saturada'
          : saturated
            ? room.name + ': aula saturada'
            : 'Aforo insuficiente',
      text: [capacity, saturated].filter(Boolean).join(' '),
    };
  }
  const blocksOn = s.project.block_minutes !== null;
  return {
    incomplete: isActivityIncomplete(a),
    over: isActivityOverloaded(a, sets),
    subjectWarn: a.subject_id === null,
    groupWarn: a.group_id === null || !!groupCheck?.over,
    groupTip:
      group && groupCheck?.over ? { label: group.name + ': sobre el límite', text: groupLimitMessage(group, groupLoad, groupCheck) } : null,
    teacherWarn: a.teacher_id === null || !!teacherCheck?.over,
    teacherTip:
      teacher && teacherCheck?.over
        ? { label: teacher.name + ': sobre el límite', text: teacher.name + ': ' + teacherLimitMessage(teacherLoad, teacherCheck, sets.ctx, exact) }
        : null,
    blockTip:
      blocksOn && a.hours_per_week % a.block_size !== 0
        ? {
            label: a.hours_per_week + ' no es múltiplo de ' + a.block_size,
            text:
              'En modo bloques, las horas semanales deben ser múltiplo del tamaño de bloque (' + a.block_size + '). Ajusta horas o bloque.',
          }
        : null,
    roomTip,
  };
}
