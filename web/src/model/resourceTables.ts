// What the teachers, groups, rooms and subjects tables compute: the number
// rule of their cells, the features list, the delete questions with their
// counts, and the texts of the load pills.
import type { Group, Room, StateSnapshot, Subject, Teacher } from '../client/records';
import { formatDuration } from './gridModel';
import { subjectUses } from './loadSums';
import type { LoadContext, TeacherCheck } from './loadLimits';

// An empty or unreadable text is null; anything else a whole number ≥ 0.
export function numberRule(text: string): number | null {
  if (text.trim() === '') return null;
  const value = Number(text);
  if (!Number.isFinite(value)) return null;
  return Math.max(0, Math.floor(value));
}

// The hours of a week: the bound of a limit while no grid says better.
export const hoursInWeek = 168;

// The most students a group of a school can hold, and the most seats a room
// can offer (a hall included): the bounds of "Alumnos" and "Capacidad".
export const maxGroupSize = 999;
export const maxRoomCapacity = 9999;

// The most a week can hold, the bound of the limits typed in the tables: the
// teaching cells of the grid, or for a teacher's limit read in clock hours
// their hours rounded up; without a teaching cell, the hours of a week.
export function weekSessionCap(ctx: LoadContext): number {
  return ctx.available > 0 ? ctx.available : hoursInWeek;
}

export function teacherMaxCap(ctx: LoadContext): number {
  if (ctx.available > 0 && ctx.unitIsHours && ctx.meanMin !== null) return Math.ceil((ctx.available * ctx.meanMin) / 60);
  return weekSessionCap(ctx);
}

// The number rule with an upper bound.
export function cappedNumberRule(cap: number): (text: string) => number | null {
  return (text) => {
    const v = numberRule(text);
    return v === null ? null : Math.min(v, cap);
  };
}

export function parseFeatures(text: string): string[] {
  return text
    .split(',')
    .map((x) => x.trim())
    .filter((x) => x !== '');
}

export function departmentOptions(teachers: readonly Teacher[]): string[] {
  const set = new Set<string>();
  for (const t of teachers) if (t.department && t.department.trim() !== '') set.add(t.department);
  return [...set].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

export interface DeleteQuestion {
  title: string;
  message: string;
  confirmLabel: string;
}

export type ResourceKind = 'teacher' | 'group' | 'room' | 'subject';

export function deleteQuestion(kind: ResourceKind, entity: Teacher | Group | Room | Subject, s: StateSnapshot): DeleteQuestion {
  const name = entity.name;
  if (kind === 'teacher') {
    const n = s.activities.filter((a) => a.teacher_id === entity.id).length;
    return {
      title: 'Borrar a «' + name + '»',
      message:
        n > 0
          ? 'Tiene ' + n + ' actividad(es) asignada(s). Al borrar al profesor, esas actividades quedarán sin profesor (se conservan sus sesiones colocadas). También se borrará su disponibilidad y sus reglas. No se puede deshacer.'
          : 'Se borrará el profesor, su disponibilidad y sus reglas. No se puede deshacer.',
      confirmLabel: 'Borrar profesor',
    };
  }
  if (kind === 'group') {
    const own = s.activities.filter((a) => a.group_id === entity.id);
    const h = own.reduce((sum, a) => sum + a.hours_per_week, 0);
    return {
      title: 'Borrar «' + name + '»',
      message:
        own.length > 0
          ? 'Tiene ' + own.length + ' actividad(es) con ' + h + ' sesiones. Al borrar el grupo se eliminarán esas actividades; los horarios ya guardados, también el activo, conservan sus sesiones colocadas y la próxima generación ya no las incluirá. No se puede deshacer.'
          : 'Se borrará el grupo. No se puede deshacer.',
      confirmLabel: 'Borrar grupo',
    };
  }
  if (kind === 'room') {
    const own = s.activities.filter((a) => a.room_fixed === entity.id);
    const h = own.reduce((sum, a) => sum + a.hours_per_week, 0);
    return {
      title: 'Borrar «' + name + '»',
      message:
        own.length > 0
          ? 'Tiene ' + own.length + ' actividad(es) fijada(s) (' + h + ' sesiones). Al borrar el aula, esas sesiones quedarán sin aula fija. También se borrará su disponibilidad y sus reglas. No se puede deshacer.'
          : 'Se borrará el aula, su disponibilidad y sus reglas. No se puede deshacer.',
      confirmLabel: 'Borrar aula',
    };
  }
  const uses = subjectUses(s.activities).get(entity.id);
  return {
    title: 'Borrar «' + name + '»',
    message:
      uses && uses.count > 0
        ? 'Se usa en ' + uses.count + ' actividad(es) (' + uses.hours + ' sesiones). Al borrarla, esas actividades quedarán sin asignatura (se conservan sus sesiones colocadas). No se puede deshacer.'
        : 'Se borrará la asignatura. No se puede deshacer.',
    confirmLabel: 'Borrar asignatura',
  };
}

// The teacher pill: main figure (hours when they can be told, else
// sessions) with the maximum, and the sessions as a sub-figure.
export function teacherPillTexts(load: number, check: TeacherCheck, unitIsHours: boolean): { main: string; sub: string | null } {
  const inHours = unitIsHours && check.hoursMin !== null;
  let main = inHours ? formatDuration(check.hoursMin as number) : load + ' ses.';
  if (check.max !== null) main += inHours ? ' / ' + check.max + ' h' : ' / ' + check.max + ' ses.';
  return { main, sub: inHours ? load + ' ses.' : null };
}

export function entityPillText(load: number, limit: number, separator = '/'): string {
  return limit > 0 ? load + separator + limit : String(load);
}
