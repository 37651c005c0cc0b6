// What the distribution page computes from a snapshot: typical weeks, the day
// catalogue and the weekday of a stored day, the visible range, the payloads
// of the whole-grid replacements, the class added by "＋ Hora" and the scope
// an edit of a timeline works on.
import type { Day, Period, StateSnapshot, TemplateSlot } from '../client/records';
import {
  bridgeGaps,
  defaultRangeEndMin,
  defaultRangeStartMin,
  defaultSnapMin,
  isBreak,
  isTimed,
  minBlockMin,
  renumberSlots,
  syntheticPeriodId,
  type GridPayload,
  type Slot,
} from './gridModel';

export const templateScopeId = '__tpl__';
export const rangePadMin = 30;
export const minRangeSpanMin = 60;
export const newSlotMin = 60;
export const blockInputDebounceMs = 350;
export const maxDays = 7;
export const snapChoices = [1, 5, 10, 15, 30];

export const snapLabel = (n: number) => (n === 1 ? '1 min (libre)' : n + ' min');

export interface WeekTemplate {
  id: string;
  label: string;
  hint: string;
  slots: { label: string; start: number; end: number; kind: 'slot' | 'break' }[];
}

const hm = (text: string) => Number(text.slice(0, 2)) * 60 + Number(text.slice(3, 5));
const week = (spec: string) =>
  spec.split(',').map((part) => {
    const [label, from, to, brk] = part.trim().split(' ');
    return { label: label.replace('_', ' '), start: hm(from), end: hm(to), kind: brk ? ('break' as const) : ('slot' as const) };
  });

export const weekTemplates: WeekTemplate[] = [
  {
    id: 'primaria',
    label: 'Colegio (Primaria)',
    hint: "Mañana · 6 sesiones de 45' + descanso",
    slots: week('1ª 09:00 09:45, 2ª 09:45 10:30, 3ª 10:30 11:15, Descanso 11:15 11:45 b, 4ª 11:45 12:30, 5ª 12:30 13:15, 6ª 13:15 14:00'),
  },
  {
    id: 'eso',
    label: 'Instituto (ESO / Bachillerato)',
    hint: "Mañana · 6 sesiones de 55' + descanso",
    slots: week('1ª 08:15 09:10, 2ª 09:10 10:05, 3ª 10:05 11:00, Descanso 11:00 11:30 b, 4ª 11:30 12:25, 5ª 12:25 13:20, 6ª 13:20 14:15'),
  },
  {
    id: 'fp',
    label: 'FP / Ciclos formativos',
    hint: "Tarde · 6 sesiones de 50' + descanso",
    slots: week('1ª 15:00 15:50, 2ª 15:50 16:40, 3ª 16:40 17:30, Descanso 17:30 18:00 b, 4ª 18:00 18:50, 5ª 18:50 19:40, 6ª 19:40 20:30'),
  },
  {
    id: 'uni-manana',
    label: 'Universidad (mañana)',
    hint: "5 sesiones de 60' · 9 a 14h",
    slots: week('1ª 09:00 10:00, 2ª 10:00 11:00, 3ª 11:00 12:00, 4ª 12:00 13:00, 5ª 13:00 14:00'),
  },
  {
    id: 'uni-doble',
    label: 'Universidad (doble turno)',
    hint: 'Mañana 9–14h + tarde 16–20h',
    slots: week(
      '1ª 09:00 10:00, 2ª 10:00 11:00, 3ª 11:00 12:00, 4ª 12:00 13:00, 5ª 13:00 14:00, Comida 14:00 16:00 b, 6ª 16:00 17:00, 7ª 17:00 18:00, 8ª 18:00 19:00, 9ª 19:00 20:00',
    ),
  },
];

export const dayCatalogue = [
  { code: 'MON', label: 'Lunes' },
  { code: 'TUE', label: 'Martes' },
  { code: 'WED', label: 'Miércoles' },
  { code: 'THU', label: 'Jueves' },
  { code: 'FRI', label: 'Viernes' },
  { code: 'SAT', label: 'Sábado' },
  { code: 'SUN', label: 'Domingo' },
];

// Other names a document may give a weekday, by catalogue index: the
// Spanish abbreviations and one-letter codes, and the English names. A
// project made elsewhere (an imported document stores its day ids as codes)
// names its days so.
const weekdayNames: readonly (readonly string[])[] = [
  ['LUN', 'L', 'MONDAY'],
  ['MAR', 'M', 'TUESDAY'],
  ['MIE', 'X', 'WEDNESDAY'],
  ['JUE', 'J', 'THURSDAY'],
  ['VIE', 'V', 'FRIDAY'],
  ['SAB', 'S', 'SATURDAY'],
  ['DOM', 'D', 'SUNDAY'],
];

const plainUpper = (text: string) =>
  text
    .normalize('NFD')
    .replace(/[\u0300-\u036f]/g, '')
    .trim()
    .toUpperCase();

const weekdayByName = new Map<string, number>();
dayCatalogue.forEach((c, i) => {
  for (const name of [c.code, c.label, ...weekdayNames[i]]) weekdayByName.set(plainUpper(name), i);
});

// The catalogue index of the weekday a stored day stands for, read from its
// code, else its id, else its label (case and accents aside); null when none
// of them names a weekday.
export function weekdayIndex(day: Pick<Day, 'id' | 'code' | 'label'>): number | null {
  for (const text of [day.code, day.id, day.label]) {
    const found = weekdayByName.get(plainUpper(text ?? ''));
    if (found !== undefined) return found;
  }
  return null;
}

// How many rows of the school's data name each day: availability marks,
// locks, periods and placed sessions of the active timetable.
export function dayUses(s: Pick<StateSnapshot, 'unavailabilities' | 'locks' | 'periods' | 'sessions'>): Map<string, number> {
  const uses = new Map<string, number>();
  for (const list of [s.unavailabilities, s.locks, s.periods, s.sessions])
    for (const row of list) uses.set(row.day_id, (uses.get(row.day_id) ?? 0) + 1);
  return uses;
}

export interface DayChoice {
  // Rows of the school's data per day id (`dayUses`).
  uses?: ReadonlyMap<string, number>;
  // Day ids a toggle last switched off.
  remembered?: ReadonlySet<string>;
  // Among days alike in everything else, the last in snapshot order.
  last?: boolean;
}

// The stored day each catalogue entry stands for, or undefined. A week can
// hold several days of one weekday (a replacing import keeps, disabled, the
// days the document lacks). An enabled one is the day the school teaches, so
// it comes first; among the others the day a toggle last switched off, then
// the one the school's data names most (marks, locks, periods, sessions),
// then a day a document wrote (its id is its code), then snapshot order.
// Switching a day off thus changes nothing in how its twins rank, and
// switching the weekday on again finds the same day.
export function catalogueDays(days: readonly Day[], choice: DayChoice = {}): (Day | undefined)[] {
  const { uses, remembered, last = false } = choice;
  const rank = (d: Day) => [
    d.enabled ? 1 : 0,
    remembered?.has(d.id) ? 1 : 0,
    uses?.get(d.id) ?? 0,
    d.id === d.code ? 1 : 0,
  ];
  const better = (a: Day, b: Day) => {
    const ra = rank(a);
    const rb = rank(b);
    for (let i = 0; i < ra.length; i++) if (ra[i] !== rb[i]) return ra[i] > rb[i];
    return last;
  };
  const out: (Day | undefined)[] = dayCatalogue.map(() => undefined);
  for (const d of days) {
    const i = weekdayIndex(d);
    if (i === null) continue;
    const held = out[i];
    if (held === undefined || better(d, held)) out[i] = d;
  }
  return out;
}

// Every stored day of each catalogue entry's weekday, in snapshot order.
export function weekdayTwins(days: readonly Day[]): Day[][] {
  const out: Day[][] = dayCatalogue.map(() => []);
  for (const d of days) {
    const i = weekdayIndex(d);
    if (i !== null) out[i].push(d);
  }
  return out;
}

export type ScopeSlot = Pick<TemplateSlot, 'id' | 'label' | 'position' | 'start_min' | 'end_min' | 'kind'>;

export function reduceSlot(s: Slot): ScopeSlot {
  return { id: s.id, label: s.label, position: s.position, start_min: s.start_min, end_min: s.end_min, kind: s.kind };
}

export function gridMode(s: StateSnapshot): 'uniform' | 'custom' {
  return s.project.grid_mode ?? 'uniform';
}

export function gridSnap(s: StateSnapshot): number {
  return s.project.grid_snap_min ?? defaultSnapMin;
}

export function daysByPosition(days: readonly Day[]): Day[] {
  return days
    .map((d, i) => ({ d, i }))
    .sort((a, b) => a.d.position - b.d.position || a.i - b.i)
    .map((x) => x.d);
}

export function visibleRange(s: StateSnapshot): [number, number] {
  const source: Slot[] = gridMode(s) === 'uniform' ? s.template_slots : s.periods;
  const starts = source.filter((x) => x.start_min !== null).map((x) => x.start_min as number);
  const ends = source.filter((x) => x.end_min !== null).map((x) => x.end_min as number);
  const rangeMin =
    starts.length > 0 ? Math.max(0, Math.min(...starts) - rangePadMin) : (s.project.grid_range_start ?? defaultRangeStartMin);
  const rangeMax =
    ends.length > 0
      ? Math.min(1439, Math.max(rangeMin + minRangeSpanMin, Math.max(...ends) + rangePadMin))
      : (s.project.grid_range_end ?? defaultRangeEndMin);
  return [rangeMin, rangeMax];
}

// Smallest accepted block length for a snap: a multiple of it, at least 5.
export function blockInputMin(snap: number): number {
  return Math.ceil(minBlockMin / snap) * snap;
}

export function blockLengthError(value: number, snap: number): string | null {
  if (!Number.isFinite(value) || value < minBlockMin || value % snap !== 0) {
    return 'Debe ser ≥5 y múltiplo del ajuste (' + snap + ' min).';
  }
  return null;
}

export function modeSwitchPayload(s: StateSnapshot, to: 'uniform' | 'custom'): GridPayload {
  const days = daysByPosition(s.days);
  if (to === 'custom') {
    const periods: Period[] = [];
    for (const day of days) {
      const own = s.periods.filter((p) => p.day_id === day.id);
      if (own.length > 0) periods.push(...own);
      else
        for (const t of s.template_slots)
          periods.push({ ...reduceSlot(t), id: syntheticPeriodId(day.id, t.id), day_id: day.id });
    }
    return { mode: 'custom', days, templateSlots: [], periods };
  }
  let templateSlots: TemplateSlot[] = [];
  if (s.template_slots.length > 0) templateSlots = s.template_slots;
  else if (days.length > 0)
    templateSlots = s.periods.filter((p) => p.day_id === days[0].id).map((p) => ({ ...reduceSlot(p), id: 'tpl_' + p.id }));
  return { mode: 'uniform', days, templateSlots, periods: [] };
}

export function typicalWeekPayload(s: StateSnapshot, tpl: WeekTemplate, newDayId: () => string): GridPayload {
  const stored = catalogueDays(s.days, { uses: dayUses(s), last: true });
  const days: Day[] = dayCatalogue.slice(0, 5).map((c, position) => {
    const id = stored[position]?.id ?? newDayId();
    return { id, code: c.code, label: c.label, position, enabled: true };
  });
  const slot = (x: WeekTemplate['slots'][number], i: number) => ({
    label: x.label,
    position: i,
    start_min: x.start,
    end_min: x.end,
    kind: x.kind,
  });
  if (gridMode(s) === 'uniform') {
    return { mode: 'uniform', days, templateSlots: tpl.slots.map((x, i) => ({ id: 'T' + i, ...slot(x, i) })), periods: [] };
  }
  const periods: Period[] = [];
  for (const d of days) tpl.slots.forEach((x, i) => periods.push({ id: d.id + '_H' + i, day_id: d.id, ...slot(x, i) }));
  return { mode: 'custom', days, templateSlots: [], periods };
}

// The common class length of a typical week, when it can be a block length.
export function typicalWeekBlockLength(tpl: WeekTemplate): number | null {
  const lengths = tpl.slots.filter((x) => x.kind === 'slot').map((x) => x.end - x.start);
  if (lengths.length === 0 || lengths[0] < minBlockMin || lengths.some((l) => l !== lengths[0])) return null;
  return lengths[0];
}

// Marks and locks that a whole-grid replacement would delete.
export function replaceGridLosses(s: StateSnapshot): { marks: number; locks: number } {
  return { marks: s.unavailabilities.length, locks: s.locks.length };
}

export function replaceGridMessage(losses: { marks: number; locks: number }): string {
  return (
    'Se borrarán ' +
    losses.marks +
    ' marca(s) de disponibilidad y ' +
    losses.locks +
    ' bloqueo(s). No se puede deshacer.'
  );
}

// What a block length does to the grid, for the question asked before it is
// written: classes take the length, breaks keep theirs, a pause between
// classes stays as a break, and breaks that would be left at either end of
// a day or next to another go.
export function blockChangeNote(s: StateSnapshot, payload: GridPayload, blockMin: number): string {
  const before: Slot[] = gridMode(s) === 'custom' ? s.periods : s.template_slots;
  const after: Slot[] = payload.mode === 'custom' ? payload.periods : payload.templateSlots;
  const had = new Set(before.map((x) => x.id));
  const kept = new Set(after.map((x) => x.id));
  const pauses = after.filter((x) => !had.has(x.id)).length;
  const dropped = before.filter((x) => !kept.has(x.id)).length;
  let note = 'Cada clase pasará a durar ' + blockMin + ' min; los descansos conservan su duración.';
  if (pauses > 0) note += ' ' + pauses + ' pausa(s) entre clases quedarán como descanso(s).';
  if (dropped > 0) note += ' Se quitarán ' + dropped + ' descanso(s) sobrante(s): al principio o al final del día, o pegados a otro.';
  return note;
}

export function newClassSlot(
  s: StateSnapshot,
  scope: readonly ScopeSlot[],
  id: string,
): ScopeSlot {
  const length = s.project.block_minutes ?? newSlotMin;
  const timed = scope.filter(isTimed);
  let start = s.project.grid_range_start ?? defaultRangeStartMin;
  if (timed.length > 0) {
    const last = timed.reduce((a, b) => ((b.start_min as number) >= (a.start_min as number) ? b : a));
    start = last.end_min as number;
  }
  return { id, label: '', position: scope.length, start_min: start, end_min: start + length, kind: 'slot' };
}

// The scope a timeline edit works on: its slots by start, with every hole
// between two of them held by break time (a new break is a "Descanso" with
// an id of `makeId`), so that the edit keeps the times of the later classes.
export function editScope(slots: readonly ScopeSlot[], makeId: () => string): ScopeSlot[] {
  const bridged = bridgeGaps(slots as ScopeSlot[], (start, end) => ({
    id: makeId(),
    label: 'Descanso',
    position: 0,
    start_min: start,
    end_min: end,
    kind: 'break',
  }));
  return bridged === slots ? (slots as ScopeSlot[]) : renumberSlots(bridged);
}

export { isBreak };
