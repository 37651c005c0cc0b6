// How many sessions a teacher, group or room can take given the grid, the
// hard availability marks and the configured limits; which are overloaded;
// and the Spanish texts that explain an overload.
import type { Activity, Group, Room, StateSnapshot, Teacher } from '../client/records';
import { formatDuration, meanSlotMinutes, teachingCellKeys } from './gridModel';
import { groupLoads, roomFixedLoads, teacherLoads } from './loadSums';

export interface LoadContext {
  unitIsHours: boolean;
  meanMin: number | null;
  available: number;
  globalTeacherMax: number | null;
  blocked: Map<string, number>;
}

export interface TeacherCheck {
  max: number | null;
  inherits: boolean;
  hoursMin: number | null;
  slots: number;
  overSlots: boolean;
  overContract: boolean;
  over: boolean;
}

export interface EntityCheck {
  limit: number;
  slots: number;
  maxSessions: number | null;
  blocksReduced: boolean;
  over: boolean;
}

export function loadContext(snapshot: StateSnapshot): LoadContext {
  const cells = teachingCellKeys(snapshot);
  const blockedCells = new Map<string, Set<string>>();
  for (const u of snapshot.unavailabilities) {
    if (!u.hard) continue;
    const cell = u.day_id + '|' + u.period_id;
    if (!cells.has(cell)) continue;
    const key = u.resource + '|' + u.resource_id;
    let set = blockedCells.get(key);
    if (!set) blockedCells.set(key, (set = new Set()));
    set.add(cell);
  }
  const unit = snapshot.preferences?.teacher_load_unit;
  return {
    unitIsHours: unit === 'hours' || unit === undefined || unit === null,
    meanMin: meanSlotMinutes(snapshot),
    available: cells.size,
    globalTeacherMax: snapshot.preferences?.teacher_max_hours ?? null,
    blocked: new Map([...blockedCells].map(([k, v]) => [k, v.size])),
  };
}

export function freeSlots(ctx: LoadContext, kind: string, id: string): number {
  return Math.max(0, ctx.available - (ctx.blocked.get(kind + '|' + id) ?? 0));
}

export function teacherLimit(teacher: Teacher, sessions: number, ctx: LoadContext): TeacherCheck {
  const max = teacher.max_hours ?? ctx.globalTeacherMax;
  const inherits = teacher.max_hours === null && max !== null;
  const hoursMin = ctx.unitIsHours && ctx.meanMin !== null ? sessions * ctx.meanMin : null;
  const slots = freeSlots(ctx, 'teacher', teacher.id);
  const overSlots = ctx.available > 0 && sessions > slots;
  const overContract =
    max !== null && (ctx.unitIsHours && hoursMin !== null ? hoursMin / 60 > max : sessions > max);
  return { max, inherits, hoursMin, slots, overSlots, overContract, over: overContract || overSlots };
}

function entityLimit(kind: 'group' | 'room', entity: Group | Room, sessions: number, ctx: LoadContext): EntityCheck {
  const slots = freeSlots(ctx, kind, entity.id);
  const max = entity.max_sessions ?? null;
  const limit = max !== null ? (ctx.available > 0 ? Math.min(max, slots) : max) : slots;
  return {
    limit,
    slots,
    maxSessions: max,
    blocksReduced: slots < ctx.available,
    over: (max !== null || ctx.available > 0) && sessions > limit,
  };
}

export const groupLimit = (g: Group, sessions: number, ctx: LoadContext) => entityLimit('group', g, sessions, ctx);
export const roomLimit = (r: Room, sessions: number, ctx: LoadContext) => entityLimit('room', r, sessions, ctx);

export interface OverloadSets {
  ctx: LoadContext;
  loadTeacher: Map<string, number>;
  loadGroup: Map<string, number>;
  loadRoom: Map<string, number>;
  teachers: Set<string>;
  groups: Set<string>;
  rooms: Set<string>;
  supportActivities: Set<string>;
}

export function overloadSets(snapshot: StateSnapshot): OverloadSets {
  const ctx = loadContext(snapshot);
  const loadTeacher = teacherLoads(snapshot);
  const loadGroup = groupLoads(snapshot.activities);
  const loadRoom = roomFixedLoads(snapshot.activities);
  const teachers = new Set(snapshot.teachers.filter((t) => teacherLimit(t, loadTeacher.get(t.id) ?? 0, ctx).over).map((t) => t.id));
  const groups = new Set(snapshot.groups.filter((g) => groupLimit(g, loadGroup.get(g.id) ?? 0, ctx).over).map((g) => g.id));
  const rooms = new Set(snapshot.rooms.filter((r) => roomLimit(r, loadRoom.get(r.id) ?? 0, ctx).over).map((r) => r.id));
  const supportActivities = new Set(snapshot.supports.filter((s) => teachers.has(s.teacher_id)).map((s) => s.activity_id));
  return { ctx, loadTeacher, loadGroup, loadRoom, teachers, groups, rooms, supportActivities };
}

export function isActivityOverloaded(a: Activity, sets: OverloadSets): boolean {
  return (
    (a.teacher_id !== null && sets.teachers.has(a.teacher_id)) ||
    (a.group_id !== null && sets.groups.has(a.group_id)) ||
    (a.room_fixed !== null && sets.rooms.has(a.room_fixed)) ||
    sets.supportActivities.has(a.id)
  );
}

export function teacherLimitMessage(sessions: number, check: TeacherCheck, ctx: LoadContext, exact: boolean): string {
  const estimated = exact ? '' : ' estimadas';
  const inHours = ctx.unitIsHours && check.hoursMin !== null;
  if (check.overSlots) {
    const reason =
      check.slots < ctx.available
        ? 'solo le quedan ' + check.slots + ' huecos disponibles tras marcar la disponibilidad'
        : 'la rejilla solo tiene ' + check.slots + ' huecos';
    let text = sessions + ' sesiones asignadas, pero ' + reason;
    if (inHours) text += ' (' + formatDuration(check.hoursMin as number) + estimated + ')';
    text += '. Libera franjas o quita sesiones.';
    if (check.overContract && check.max !== null) {
      text += ' (además supera su límite de ' + check.max + (inHours ? ' h/sem)' : ' ses/sem)');
    }
    return text;
  }
  if (check.max === null) return '';
  const global = check.inherits ? ' (global)' : '';
  if (ctx.unitIsHours && check.hoursMin !== null) {
    return (
      formatDuration(check.hoursMin) + estimated + ' (' + sessions + ' sesiones de ' + Math.round(ctx.meanMin ?? 0) +
      ' min) · límite ' + check.max + ' h/sem' + global + '.'
    );
  }
  if (ctx.unitIsHours) {
    return (
      sessions + ' sesiones asignadas · límite ' + check.max + global +
      '. Define las horas de los huecos para verlo en horas-reloj.'
    );
  }
  return sessions + ' sesiones asignadas · límite ' + check.max + ' ses/sem' + global + '.';
}

function byFreeCells(check: EntityCheck): boolean {
  return check.blocksReduced && (check.maxSessions === null || check.maxSessions > check.slots);
}

export function groupLimitMessage(group: Group, sessions: number, check: EntityCheck): string {
  if (byFreeCells(check)) {
    return (
      group.name + ': ' + sessions + ' sesiones asignadas, pero solo le quedan ' + check.slots +
      ' huecos disponibles tras marcar la disponibilidad. Libera franjas o quita sesiones.'
    );
  }
  return group.name + ': ' + sessions + ' sesiones asignadas, pero su límite es ' + check.limit + '. Quita sesiones o sube el límite.';
}

export function roomLimitMessage(room: Room, sessions: number, check: EntityCheck): string {
  if (byFreeCells(check)) {
    return (
      room.name + ': ' + sessions + ' sesiones fijadas, pero el aula solo tiene ' + check.slots +
      ' huecos disponibles tras marcar la disponibilidad. Libera franjas o reparte en otras aulas.'
    );
  }
  return (
    room.name + ': ' + sessions + ' sesiones fijadas, pero su límite es ' + check.limit +
    '. Reparte esas sesiones en otras aulas o sube el límite.'
  );
}
