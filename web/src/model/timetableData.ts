// What the timetable grid draws: a timetable's sessions with the setup and
// grid it was made with (or the current ones), the time axis, which sessions
// one group, teacher or room sees, and the texts of one session cell.
import type {
  Activity,
  Day,
  GenerationContext,
  Group,
  Period,
  Room,
  ScheduleSession,
  StateSnapshot,
  Subject,
  Teacher,
} from '../client/records';
import { contrastTextColor, safeColor } from './colors';
import { effectivePeriods, effectivePeriodsOfGrid } from './gridModel';

export type ViewKind = 'group' | 'teacher' | 'room';

export interface TimetableData {
  sessions: ScheduleSession[];
  days: Day[];
  periods: Period[];
  teachers: Teacher[];
  groups: Group[];
  rooms: Room[];
  subjects: Subject[];
  activities: Activity[];
}

export const timetableGeometry = {
  pxPerMinute: 1.5,
  defaultStartMin: 480,
  defaultEndMin: 1020,
  axisStepMin: 60,
  dragThresholdPx: 5,
  minEmptyHeight: 16,
  minSessionHeight: 18,
  metaFromHeight: 34,
  supportsFromHeight: 60,
} as const;

function enabledSorted(days: readonly Day[]): Day[] {
  return days
    .map((d, i) => ({ d, i }))
    .filter((x) => x.d.enabled === true)
    .sort((a, b) => a.d.position - b.d.position || a.i - b.i)
    .map((x) => x.d);
}

export function timetableData(
  snapshot: StateSnapshot,
  context: GenerationContext | null | undefined,
  sessions: ScheduleSession[],
): TimetableData {
  const setup = context?.setup ?? null;
  const source = setup ?? snapshot;
  return {
    sessions,
    days: enabledSorted(context ? context.grid.days : snapshot.days),
    periods: context ? effectivePeriodsOfGrid(context.grid) : effectivePeriods(snapshot),
    teachers: source.teachers ?? [],
    groups: source.groups ?? [],
    rooms: source.rooms ?? [],
    subjects: source.subjects ?? [],
    activities: source.activities ?? [],
  };
}

export interface HourRange {
  tMin: number;
  tMax: number;
  marks: number[];
  heightPx: number;
}

export function hourRange(periods: readonly Pick<Period, 'start_min' | 'end_min'>[]): HourRange {
  const g = timetableGeometry;
  const starts = periods.map((p) => p.start_min).filter((v): v is number => v !== null && v !== undefined);
  const ends = periods.map((p) => p.end_min).filter((v): v is number => v !== null && v !== undefined);
  const tMin = starts.length ? Math.floor(Math.min(...starts) / 60) * 60 : g.defaultStartMin;
  const tMax = ends.length ? Math.ceil(Math.max(...ends) / 60) * 60 : g.defaultEndMin;
  const marks: number[] = [];
  for (let t = tMin; t <= tMax; t += g.axisStepMin) marks.push(t);
  return { tMin, tMax, marks, heightPx: (tMax - tMin) * g.pxPerMinute };
}

export interface BlockBox {
  top: number;
  natural: number;
  height: number;
}

export function blockBox(period: Pick<Period, 'start_min' | 'end_min'>, tMin: number, kind: 'session' | 'empty'): BlockBox {
  const g = timetableGeometry;
  const start = period.start_min ?? 0;
  const end = period.end_min ?? start;
  const natural = (end - start) * g.pxPerMinute;
  const least = kind === 'session' ? g.minSessionHeight : g.minEmptyHeight;
  return { top: (start - tMin) * g.pxPerMinute, natural, height: Math.max(natural, least) };
}

export const cellKey = (dayId: string, periodId: string) => dayId + '|' + periodId;

export interface Lookups {
  activities: Map<string, Activity>;
  teachers: Map<string, Teacher>;
  groups: Map<string, Group>;
  rooms: Map<string, Room>;
  subjects: Map<string, Subject>;
}

const byId = <T extends { id: string }>(list: readonly T[]) => new Map(list.map((x) => [x.id, x]));

export function lookups(data: TimetableData): Lookups {
  return {
    activities: byId(data.activities),
    teachers: byId(data.teachers),
    groups: byId(data.groups),
    rooms: byId(data.rooms),
    subjects: byId(data.subjects),
  };
}

// The sessions one resource sees, by cell; a later session in the list
// wins a shared cell.
export function shownSessions(
  sessions: readonly ScheduleSession[],
  activities: Map<string, Activity>,
  view: ViewKind,
  resourceId: string | null,
): Map<string, ScheduleSession> {
  const out = new Map<string, ScheduleSession>();
  for (const s of sessions) {
    const a = activities.get(s.activity_id);
    if (!a) continue;
    const shown =
      view === 'group'
        ? a.group_id === resourceId
        : view === 'teacher'
          ? a.teacher_id === resourceId || (resourceId !== null && (s.supports ?? []).includes(resourceId))
          : s.room_id === resourceId;
    if (shown) out.set(cellKey(s.day_id, s.period_id), s);
  }
  return out;
}

export interface CellTexts {
  label: string;
  teacherName: string | null;
  teacherColor: string | null;
  groupName: string | null;
  roomName: string | null;
  subjectColor: string | null;
  chipText: string;
  meta: string;
  supportNames: string[];
  supportText: string;
  title: string;
}

const nameOf = <T extends { name: string }>(map: Map<string, T>, id: string | null | undefined) =>
  id ? (map.get(id)?.name ?? null) : null;

export function cellTexts(session: ScheduleSession, activity: Activity, view: ViewKind, l: Lookups): CellTexts {
  const subject = activity.subject_id ? l.subjects.get(activity.subject_id) : undefined;
  const label = subject?.name ?? activity.id;
  const teacher = activity.teacher_id ? l.teachers.get(activity.teacher_id) : undefined;
  const teacherName = teacher?.name ?? null;
  const groupName = nameOf(l.groups, activity.group_id);
  const roomName = nameOf(l.rooms, session.room_id);
  const chipParts = [view !== 'group' ? groupName : null, view !== 'room' ? roomName : null].filter(
    (x): x is string => !!x,
  );
  const metaParts = [view !== 'teacher' ? teacherName : null, ...chipParts].filter((x): x is string => !!x);
  const supportNames = (session.supports ?? [])
    .map((id) => l.teachers.get(id)?.name)
    .filter((x): x is string => typeof x === 'string');
  const supportText = supportNames.length ? 'Apoyo: ' + supportNames.join(', ') : '';
  const meta = metaParts.join(' · ');
  let title = label;
  if (meta) title += ' · ' + meta;
  if (supportText) title += ' · ' + supportText;
  return {
    label,
    teacherName,
    // A colour from the project reaches a style only as "#rrggbb".
    teacherColor: safeColor(teacher?.color),
    groupName,
    roomName,
    subjectColor: safeColor(subject?.color),
    chipText: chipParts.join(' · '),
    meta,
    supportNames,
    supportText,
    title,
  };
}

export function colorStyle(color: string | null): Record<string, string> | undefined {
  return color ? { '--cell-bg': color, '--cell-fg': contrastTextColor(color) } : undefined;
}
