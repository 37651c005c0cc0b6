// Generation quality levels: the four presets of time limit and gap, the
// level kept in local storage, and the text of the expected run time.

export interface QualityLevel {
  id: string;
  label: string;
  desc: string;
  time_limit_seconds: number;
  relative_gap_limit: number;
}

export const qualityPresets: QualityLevel[] = [
  { id: 'fast', label: 'Rápida', desc: 'Para iterar y probar cambios rápido.', time_limit_seconds: 5, relative_gap_limit: 0.1 },
  { id: 'standard', label: 'Estándar', desc: 'El equilibrio para el día a día.', time_limit_seconds: 15, relative_gap_limit: 0.05 },
  { id: 'high', label: 'Alta', desc: 'Más pulido, a cambio de algo más de espera.', time_limit_seconds: 45, relative_gap_limit: 0.02 },
  { id: 'max', label: 'Máxima', desc: 'El horario definitivo, máximo refinamiento.', time_limit_seconds: 180, relative_gap_limit: 0.005 },
];

export const defaultQualityId = 'standard';
export const qualityStorageKey = 'vestrano.generationQuality';
export const qualityChangedEvent = 'vestrano:quality-changed';

export function qualityLevelById(id: string | null | undefined): QualityLevel {
  return qualityPresets.find((l) => l.id === id) ?? qualityPresets.find((l) => l.id === defaultQualityId)!;
}

export function loadQualityLevel(): string {
  try {
    const stored = window.localStorage.getItem(qualityStorageKey);
    if (stored && qualityPresets.some((l) => l.id === stored)) return stored;
  } catch {
    // unreadable storage: the default level
  }
  return defaultQualityId;
}

export function saveQualityLevel(id: string): void {
  try {
    window.localStorage.setItem(qualityStorageKey, id);
  } catch {
    return; // a refused write sends no event either
  }
  window.dispatchEvent(new Event(qualityChangedEvent));
}

// Longest expected run: every timetable may use the level's whole limit.
export function estimateRunTime(count: number, levelId: string): string {
  const seconds = Math.max(1, count) * qualityLevelById(levelId).time_limit_seconds;
  if (seconds < 60) return '≈ ' + seconds + ' s';
  const minutes = seconds / 60;
  if (minutes < 10) return '≈ ' + String(roundHalfUp(minutes * 10) / 10) + ' min';
  return '≈ ' + String(roundHalfUp(minutes)) + ' min';
}

// Half up, with a small allowance so that 2.25 * 10 computed as 22.4999…
// still rounds up.
function roundHalfUp(x: number): number {
  return Math.floor(x + 0.5 + 1e-9);
}
