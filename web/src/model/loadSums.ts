// What the setup's activities and supports add up to, per teacher, group,
// fixed room and subject: the hours the load checks and the resource tables
// compare with what the grid offers. Pure: no input is changed.
import type { StateSnapshot } from '../client/records';

interface LoadActivity {
  group_id: string | null;
  subject_id: string | null;
  teacher_id: string | null;
  hours_per_week: number;
  room_fixed: string | null;
}

function addTo(map: Map<string, number>, key: string | null | undefined, hours: number) {
  if (!key) return;
  map.set(key, (map.get(key) ?? 0) + hours);
}

export function teacherLoads(source: StateSnapshot | readonly LoadActivity[]): Map<string, number> {
  const out = new Map<string, number>();
  const isSnapshot = !Array.isArray(source);
  const activities = isSnapshot ? (source as StateSnapshot).activities : (source as readonly LoadActivity[]);
  for (const a of activities) addTo(out, a.teacher_id, a.hours_per_week);
  if (isSnapshot) for (const s of (source as StateSnapshot).supports) addTo(out, s.teacher_id, s.hours);
  return out;
}

export function groupLoads(activities: readonly LoadActivity[]): Map<string, number> {
  const out = new Map<string, number>();
  for (const a of activities) addTo(out, a.group_id, a.hours_per_week);
  return out;
}

export function roomFixedLoads(activities: readonly LoadActivity[]): Map<string, number> {
  const out = new Map<string, number>();
  for (const a of activities) addTo(out, a.room_fixed, a.hours_per_week);
  return out;
}

export function subjectUses(activities: readonly LoadActivity[]): Map<string, { count: number; hours: number }> {
  const out = new Map<string, { count: number; hours: number }>();
  for (const a of activities) {
    if (!a.subject_id) continue;
    const u = out.get(a.subject_id) ?? { count: 0, hours: 0 };
    out.set(a.subject_id, { count: u.count + 1, hours: u.hours + a.hours_per_week });
  }
  return out;
}

export interface BreakdownEntry {
  group: string;
  teacher: string | null;
  hours: number;
}

export function subjectBreakdown(
  activities: readonly LoadActivity[],
  groups: readonly { id: string; name: string }[],
  teachers: readonly { id: string; name: string }[],
): Map<string, BreakdownEntry[]> {
  const groupName = new Map(groups.map((g) => [g.id, g.name]));
  const teacherName = new Map(teachers.map((t) => [t.id, t.name]));
  const out = new Map<string, BreakdownEntry[]>();
  for (const a of activities) {
    if (!a.subject_id) continue;
    const entry: BreakdownEntry = {
      group: a.group_id ? (groupName.get(a.group_id) ?? a.group_id) : 'Sin grupo',
      teacher: a.teacher_id ? (teacherName.get(a.teacher_id) ?? a.teacher_id) : null,
      hours: a.hours_per_week,
    };
    const list = out.get(a.subject_id) ?? [];
    list.push(entry);
    out.set(a.subject_id, list);
  }
  for (const list of out.values()) {
    list.sort((x, y) => x.group.localeCompare(y.group) || (x.teacher ?? '').localeCompare(y.teacher ?? ''));
  }
  return out;
}
