// How the "Sesiones" table shares its width: the controls keep their sizes
// and the name columns (subject, group, teacher, room) share the rest. A name
// column shows its name over two lines, so about thirty characters read whole
// when each has the width it wants; short of room the names give way down to
// their least, and past that the table scrolls sideways with its leading
// columns (the handle and the names before "Horas") kept in view.
import type { Axis } from './activities';
import { fitColumns, type ColumnNeed } from './tableLayout';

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
  // Left offset of a column kept in view while the table scrolls sideways.
  stickyLeft: number | null;
}

export interface ActivityColumnsInput {
  axis: Axis;
  // A pseudo-entry is chosen: the group, teacher and room columns all show.
  pseudo: boolean;
  blocksOn: boolean;
  // The width the table may take (its scrolling box's inner width).
  available: number;
}

// Each control column as wide as its header or its control, whichever is
// wider, with the cell's padding.
export const controlWidths: Partial<Record<ActivityColumnKey, number>> = {
  grip: 24,
  hours: 80,
  block: 70,
  support: 82,
  availability: 132,
  maxPerDay: 80,
  delete: 38,
};

// The name columns: `want` holds a name of about thirty characters on two
// lines (its longer line, the field's padding and arrow, the cell's padding),
// `min` a long word such as "Bachillerato" on a line; `grow` shares a wider
// table.
export const nameNeeds: Partial<Record<ActivityColumnKey, ColumnNeed>> = {
  subject: { want: 180, min: 150, grow: 3 },
  group: { want: 150, min: 132, grow: 2 },
  teacher: { want: 162, min: 140, grow: 3 },
  room: { want: 162, min: 140, grow: 2 },
};

const order: ActivityColumnKey[] = ['grip', 'subject', 'group', 'teacher', 'hours', 'block', 'room', 'support', 'availability', 'maxPerDay', 'delete'];
// The columns before "Horas" that stay in view.
const leading: ActivityColumnKey[] = ['grip', 'subject', 'group', 'teacher'];

export function shownActivityColumns(axis: Axis, pseudo: boolean, blocksOn: boolean): ActivityColumnKey[] {
  const hidden = pseudo ? null : axis;
  return order.filter((k) => (k === 'block' ? blocksOn : k !== hidden));
}

export function activityColumns({ axis, pseudo, blocksOn, available }: ActivityColumnsInput): { columns: ActivityColumn[]; tableWidth: number } {
  const keys = shownActivityColumns(axis, pseudo, blocksOn);
  const needs = keys.map((k) => nameNeeds[k] ?? { want: controlWidths[k] as number, min: controlWidths[k] as number });
  const layout = fitColumns(needs, available);
  let left = 0;
  let stuck = true;
  const columns = keys.map((key, i) => {
    stuck = stuck && leading.includes(key);
    const column = { key, width: layout.widths[i], stickyLeft: stuck ? left : null };
    left += layout.widths[i];
    return column;
  });
  return { columns, tableWidth: layout.tableWidth };
}
