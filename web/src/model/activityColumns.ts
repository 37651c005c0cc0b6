// How the "Sesiones" table shares its width: the fixed columns keep their
// sizes, the subject column first gets room for a name of about thirty
// characters, and the other name columns share what is left by their weights.
import type { Axis } from './activities';

export type ActivityColumnKey =
  | 'grip'
  | 'subject'
  | 'group'
  | 'teacher'
  | 'hours'
  | 'block'
  | 'room'
  | 'support'
  | 'availability'
  | 'maxPerDay'
  | 'delete';

export interface ActivityColumn {
  key: ActivityColumnKey;
  width: number;
}

export interface ActivityColumnsInput {
  axis: Axis;
  // A pseudo-entry is chosen: the group, teacher and room columns all show.
  pseudo: boolean;
  blocksOn: boolean;
  // The width the table may take (its scrolling box's inner width).
  available: number;
}

export const minTableWidth = 960;
// A subject select that shows about thirty characters at 13 px: the text,
// the field's padding, its arrow and the cell's padding.
export const subjectWantWidth = 268;
// The narrowest group, teacher or room column; below it the table scrolls
// sideways instead.
export const otherMinWidth = 92;

const fixedWidths: Partial<Record<ActivityColumnKey, number>> = {
  grip: 28,
  hours: 84,
  // Each as wide as its header or its control, whichever is wider.
  block: 70,
  support: 84,
  availability: 136,
  maxPerDay: 88,
  delete: 44,
};

// Relative weights of the name columns in each view.
function weights(axis: Axis, pseudo: boolean): Partial<Record<ActivityColumnKey, number>> {
  if (pseudo) return { subject: 22, group: 18, teacher: 40, room: 20 };
  if (axis === 'group') return { subject: 24, teacher: 52, room: 24 };
  if (axis === 'teacher') return { subject: 40, group: 30, room: 30 };
  return { subject: 24, group: 26, teacher: 52 };
}

export function activityColumns({ axis, pseudo, blocksOn, available }: ActivityColumnsInput): { columns: ActivityColumn[]; tableWidth: number } {
  const w = weights(axis, pseudo);
  const order: ActivityColumnKey[] = ['grip', 'subject', 'group', 'teacher', 'hours', 'block', 'room', 'support', 'availability', 'maxPerDay', 'delete'];
  const keys = order.filter((k) => (k === 'block' ? blocksOn : k in fixedWidths || k in w));
  const fixed = keys.reduce((sum, k) => sum + (fixedWidths[k] ?? 0), 0);
  const others = keys.filter((k) => k !== 'subject' && k in w);
  const tableWidth = Math.floor(Math.max(available, minTableWidth, fixed + subjectWantWidth + others.length * otherMinWidth));
  const flex = tableWidth - fixed;
  const totalWeight = Object.values(w).reduce((a, b) => a + (b ?? 0), 0);
  const subject = Math.max(subjectWantWidth, Math.floor((flex * (w.subject ?? 0)) / totalWeight));
  const spare = flex - subject - others.length * otherMinWidth;
  const otherWeight = others.reduce((a, k) => a + (w[k] ?? 0), 0);
  const flexWidths = new Map<ActivityColumnKey, number>([['subject', subject]]);
  let given = subject;
  others.forEach((k, i) => {
    const width = i === others.length - 1 ? flex - given : otherMinWidth + Math.floor((spare * (w[k] ?? 0)) / otherWeight);
    flexWidths.set(k, width);
    given += width;
  });
  return { columns: keys.map((key) => ({ key, width: fixedWidths[key] ?? (flexWidths.get(key) as number) })), tableWidth };
}
