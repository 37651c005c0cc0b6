// The preference items of the page, the weight levels of its sliders and the
// rule of the "Aplicar a:" boxes.
import type { PreferenceSet } from '../client/records';

export type WeightKey =
  | 'avoid_gaps'
  | 'compact_teachers'
  | 'spread_subjects'
  | 'avoid_first_last'
  | 'daily_balance'
  | 'minimize_room_changes'
  | 'support_spread';

export const preferenceItems: { key: WeightKey; label: string; desc: string; simple: boolean }[] = [
  { key: 'avoid_gaps', label: 'Evitar huecos', desc: 'Sin franjas vacías entre la primera y la última clase.', simple: true },
  { key: 'compact_teachers', label: 'Compactar profesores', desc: 'Juntar la jornada de cada profesor.', simple: true },
  { key: 'spread_subjects', label: 'Repartir asignaturas', desc: 'No concentrar una asignatura en un solo día.', simple: true },
  { key: 'avoid_first_last', label: 'Evitar 1ª/última hora', desc: 'Reducir clases en los extremos del día.', simple: true },
  { key: 'daily_balance', label: 'Equilibrar carga diaria', desc: 'Misma carga del grupo cada día.', simple: false },
  { key: 'minimize_room_changes', label: 'Reducir cambios de aula', desc: 'Mantener cada actividad en un aula.', simple: false },
  {
    key: 'support_spread',
    label: 'Espaciar apoyos',
    desc: 'Evita que un profesor de apoyo asista a la misma clase en días seguidos.',
    simple: true,
  },
];

export interface WeightLevel {
  v: number;
  label: string;
}

export const weightLevels: WeightLevel[] = [
  { v: 0, label: 'Off' },
  { v: 2, label: 'Baja' },
  { v: 4, label: 'Media' },
  { v: 6, label: 'Alta' },
  { v: -1, label: 'Prohibido' },
];
export const softCellWeightLevels = weightLevels.slice(0, 4);
export const spreadMaxOptions = [1, 2, 3];
export const supportGapOptions = [1, 2];

// A weight that matches no level sits on "Baja".
export function weightLevelIndex(weight: number, levels: readonly WeightLevel[]): number {
  const i = levels.findIndex((l) => l.v === weight);
  return i < 0 ? 1 : i;
}

// A click on a box removes its value or appends it; never empty.
export function toggleScope(scope: readonly string[], value: 'group' | 'teacher'): string[] {
  const next = scope.includes(value) ? scope.filter((x) => x !== value) : [...scope, value];
  return next.length === 0 ? ['group'] : next;
}

// The weekly maximum as typed: empty is null, else whole, at least 0 and at
// most `cap` (what the week holds, as for a teacher's own limit).
export function weeklyMaxFromInput(text: string, cap: number): number | null {
  if (text.trim() === '') return null;
  const v = Number(text);
  if (!Number.isFinite(v)) return null;
  return Math.min(cap, Math.max(0, Math.floor(v)));
}

export type PreferenceChange = (p: PreferenceSet) => PreferenceSet;
