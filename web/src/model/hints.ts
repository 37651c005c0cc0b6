// Labels of the preference keys and the hints shown after a generation that
// stored no timetable: the hard constraints most likely to block it.
import type { StateSnapshot } from '../client/records';

export const preferenceLabels: Record<string, string> = {
  avoid_gaps: 'Evitar huecos',
  compact_teachers: 'Compactar profesores',
  spread_subjects: 'Repartir asignaturas',
  avoid_first_last: 'Evitar 1ª/última hora',
  daily_balance: 'Equilibrar carga diaria',
  minimize_room_changes: 'Reducir cambios de aula',
  unassigned_rooms: 'Aulas sin asignar',
  support_spread: 'Espaciar apoyos',
};

const weightedKeys = [
  'avoid_gaps',
  'compact_teachers',
  'spread_subjects',
  'avoid_first_last',
  'daily_balance',
  'minimize_room_changes',
] as const;

export function infeasibilityHints(snapshot: StateSnapshot): string[] {
  const hints: string[] = [];
  const prefs = snapshot.preferences as unknown as Record<string, unknown>;
  for (const key of weightedKeys) if (prefs[key] === -1) hints.push(preferenceLabels[key]);
  if (prefs.support_spread === -1) hints.push('Espaciar apoyos');
  const vetoes = snapshot.unavailabilities.filter((u) => u.hard).length;
  if (vetoes > 0) hints.push(vetoes + ' veto(s) de disponibilidad');
  const hardRules = snapshot.rules.filter((r) => r.hard).length;
  if (hardRules > 0) hints.push(hardRules + ' regla(s) obligatoria(s)');
  if (snapshot.locks.length > 0) hints.push(snapshot.locks.length + ' bloqueo(s) manual(es)');
  return hints;
}
