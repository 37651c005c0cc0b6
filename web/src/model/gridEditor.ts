// What the distribution page computes from a snapshot: typical weeks, the day
// catalogue and the weekday of a stored day, the visible range, the payloads
// of the whole-grid replacements with the texts of the questions asked before
// them, and the class added by "＋ Hora". One timeline edit is `gridEdits`'.
import type { Day, Period, StateSnapshot, TemplateSlot } from '../client/records';
import { formatClock } from './formatters';
import {
  dayLastMin,
  defaultRangeEndMin,
  defaultRangeStartMin,
  defaultSnapMin,
  isBreak,
  isTimed,
  minBlockMin,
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

// The longest class a block length can make: four hours.
export const maxBlockMin = 240;

export function blockLengthError(value: number, snap: number): string | null {
  if (!Number.isFinite(value) || value < minBlockMin || value % snap !== 0) {
    return 'Debe ser ≥5 y múltiplo del ajuste (' + snap + ' min).';
  }
  if (value > maxBlockMin) return 'Una clase dura como mucho ' + maxBlockMin + ' min.';
  return null;
}

// A block length whose re-timed grid would run past the end of the day.
export function blockFitError(payload: GridPayload, blockMin: number): string | null {
  const rows: Slot[] = [...payload.templateSlots, ...payload.periods];
  const lastEnd = rows.reduce((m, x) => Math.max(m, x.end_min ?? 0), 0);
  if (lastEnd <= dayLastMin) return null;
  return 'Con clases de ' + blockMin + ' min el día acabaría después de las ' + formatClock(dayLastMin) + '.';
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
  const source = templateSourceDay(s);
  if (s.template_slots.length > 0) templateSlots = s.template_slots;
  else if (source)
    templateSlots = s.periods.filter((p) => p.day_id === source.id).map((p) => ({ ...reduceSlot(p), id: 'tpl_' + p.id }));
  return { mode: 'uniform', days, templateSlots, periods: [] };
}

// The day whose slots become the shared template when the per-day grid goes
// back to one template: the first teaching day (by position) that has a
// class. A day emptied with "Limpiar", or a day that does not teach, is
// passed over.
export function templateSourceDay(s: StateSnapshot): Day | undefined {
  const withClass = new Set(s.periods.filter((p) => !isBreak(p)).map((p) => p.day_id));
  return daysByPosition(s.days).find((d) => d.enabled && withClass.has(d.id));
}

// What a switch of the grid mode says before it replaces what the user
// made: when no teaching day has a class, the shared template comes out
// empty and every day's slots go; otherwise the days whose own distribution
// differs from the shared one are named, for they lose it. Null when the
// switch keeps every day as it is (back to one template, or to per-day
// distributions, which copy the template).
export function modeSwitchNote(s: StateSnapshot, to: 'uniform' | 'custom'): string | null {
  if (to !== 'uniform' || s.periods.length === 0) return null;
  const source = templateSourceDay(s);
  if (s.template_slots.length === 0 && !source) {
    return (
      'Ningún día lectivo tiene clases: la plantilla quedará vacía y se borrarán los ' +
      s.periods.length +
      ' hueco(s) de todos los días.'
    );
  }
  const template = modeSwitchPayload(s, 'uniform').templateSlots;
  const replaced = daysByPosition(s.days).filter((d) => {
    const own = s.periods.filter((x) => x.day_id === d.id);
    return own.length > 0 && !sameDistribution(own, template);
  });
  if (replaced.length === 0) return null;
  const whose = s.template_slots.length > 0 || !source ? 'la de la plantilla' : 'la de «' + source.label + '»';
  const one = replaced.length === 1;
  return (
    (one ? 'El día ' : 'Los días ') +
    nameList(replaced.map((d) => d.label)) +
    (one ? ' perderá su distribución propia' : ' perderán su distribución propia') +
    ': todos los días tomarán ' +
    whose +
    '.'
  );
}

// Two distributions alike: the same rows in time order, each with its
// times and kind, and a break with its name.
function sameDistribution(a: readonly Slot[], b: readonly Slot[]): boolean {
  const key = (list: readonly Slot[]) =>
    [...list]
      .sort((x, y) => (x.start_min ?? -1) - (y.start_min ?? -1) || x.position - y.position)
      .map((x) => [x.start_min, x.end_min, isBreak(x) ? 'break:' + x.label : 'slot'].join('|'))
      .join(',');
  return key(a) === key(b);
}

// «A», «B» y «C».
function nameList(names: readonly string[]): string {
  const quoted = names.map((n) => '«' + n + '»');
  return quoted.length <= 1 ? quoted.join('') : quoted.slice(0, -1).join(', ') + ' y ' + quoted[quoted.length - 1];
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

// Marks and locks that name some rows of one scope: in the template, the
// marks name the template slot and the locks each day's period of it.
export function scopeRowLosses(s: StateSnapshot, scopeId: string, ids: readonly string[]): { marks: number; locks: number } {
  const named = new Set(ids);
  if (scopeId === templateScopeId) for (const d of s.days) for (const id of ids) named.add(syntheticPeriodId(d.id, id));
  return {
    marks: s.unavailabilities.filter((u) => named.has(u.period_id)).length,
    locks: s.locks.filter((l) => named.has(l.period_id)).length,
  };
}

export const hasLosses = (losses: { marks: number; locks: number }) => losses.marks > 0 || losses.locks > 0;

// Marks and locks that go when one day is emptied ("Limpiar": those on its
// periods) or deleted (also those that name the day itself).
export function dayLosses(s: StateSnapshot, dayId: string, deleted: boolean): { marks: number; locks: number } {
  const ids = s.periods.filter((x) => x.day_id === dayId).map((x) => x.id);
  if (!deleted) return scopeRowLosses(s, dayId, ids);
  const named = new Set(ids);
  const goes = (row: { day_id: string; period_id: string }) => row.day_id === dayId || named.has(row.period_id);
  return { marks: s.unavailabilities.filter(goes).length, locks: s.locks.filter(goes).length };
}

// The question before "Limpiar" empties a day whose slots carry marks or
// locks.
export function clearDayMessage(label: string, losses: { marks: number; locks: number }): string {
  return 'Se quitarán todos los huecos de «' + label + '»; el día se conserva. ' + replaceGridMessage(losses);
}

// The question before a day is deleted, with its marks and locks when it
// has any.
export function deleteDayMessage(losses: { marks: number; locks: number }): string {
  const base = 'Se eliminará el día y todos sus huecos. ';
  return base + (hasLosses(losses) ? replaceGridMessage(losses) : 'Esta acción no se puede deshacer.');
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

// The question of "Limpiar todo": the slots go, the days stay; the marks
// and locks that go with the slots are counted as in every other question
// before the grid is replaced.
export function clearAllMessage(losses: { marks: number; locks: number }): string {
  const base = 'Se borrarán todos los huecos de todos los días y la plantilla. Los días se conservan vacíos. ';
  return base + (hasLosses(losses) ? replaceGridMessage(losses) : 'No se puede deshacer.');
}

// The question before a class turned into a break takes its row with it.
export function kindLossMessage(labels: readonly string[], losses: { marks: number; locks: number }): string {
  const names = labels.map((l) => '«' + l + '»').join(', ');
  return 'Al pasar ' + names + ' a descanso se quita su hueco del día. ' + replaceGridMessage(losses);
}

// What a block length does to the grid, for the question asked before it is
// written: classes take the length, and each break that changes is named
// with what happens to it (a hole beside a break is folded into it, a pause
// between classes becomes a break of its own, breaks left at either end of a
// day or next to another go). Alike changes on several days are said once.
export function blockChangeNote(s: StateSnapshot, payload: GridPayload, blockMin: number): string {
  const before: Slot[] = gridMode(s) === 'custom' ? s.periods : s.template_slots;
  const after: Slot[] = payload.mode === 'custom' ? payload.periods : payload.templateSlots;
  const length = (x: Slot) => (isTimed(x) ? (x.end_min as number) - (x.start_min as number) : null);
  const name = (x: Slot) => '«' + (x.label || 'Descanso') + '»';
  const had = new Map(before.map((x) => [x.id, x]));
  const kept = new Set(after.map((x) => x.id));
  const grown = new Map<string, number>();
  const pauses = new Map<number, number>();
  let unchanged = 0;
  for (const x of after) {
    if (!isBreak(x)) continue;
    const old = had.get(x.id);
    if (!old) {
      const len = length(x) ?? 0;
      pauses.set(len, (pauses.get(len) ?? 0) + 1);
    } else if (!isBreak(old) || length(old) !== length(x)) {
      const text = name(x) + ' pasará de ' + (length(old) ?? 0) + ' a ' + length(x) + ' min';
      grown.set(text, (grown.get(text) ?? 0) + 1);
    } else unchanged++;
  }
  const dropped = before.filter((x) => isBreak(x) && !kept.has(x.id)).length;
  const times = (n: number) => (n > 1 ? ' (en ' + n + ' días)' : '');
  const parts = ['Cada clase pasará a durar ' + blockMin + ' min.'];
  for (const [text, n] of grown) parts.push(text + times(n) + '.');
  for (const [len, n] of pauses) parts.push(n + ' pausa(s) de ' + len + ' min entre clases quedarán como descanso(s).');
  if (dropped > 0) parts.push('Se quitarán ' + dropped + ' descanso(s) sobrante(s): al principio o al final del día, o pegados a otro.');
  if (unchanged > 0) parts.push(grown.size + pauses.size + dropped > 0 ? 'Los demás descansos conservan su duración.' : 'Los descansos conservan su duración.');
  return parts.join(' ');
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

export { isBreak };
