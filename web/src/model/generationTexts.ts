// Texts of a generation: the status badge class, the progress of a running
// batch, the elapsed clock, the run time of the last reply, the broken
// preferences and the diagnosis as far as its shape can be trusted.
import type { ScheduleSummary } from '../client/records';
import { parseTimestamp, schedulesStoredSince } from './formatters';

export function statusBadgeClass(status: string | null | undefined): string {
  switch (status) {
    case 'OPTIMAL':
      return 'badge-optimal';
    case 'FEASIBLE':
      return 'badge-feasible';
    case 'INFEASIBLE':
      return 'badge-infeasible';
    default:
      return 'badge-unknown';
  }
}

export function formatElapsed(ms: number): string {
  const s = Math.max(0, Math.floor(ms / 1000));
  if (s < 60) return s + 's';
  return Math.floor(s / 60) + ':' + String(s % 60).padStart(2, '0');
}

export function formatRunTime(wallMs: number): string {
  return (wallMs / 1000).toFixed(1) + ' s';
}

export interface ProgressView {
  k: number;
  n: number;
  percent: number;
  done: boolean;
  phase: string;
  // Instant of the last stored timetable, or the start while none is stored.
  last: number;
  hint: string;
}

// The counted timetables are those the run stored (solver timetables absent
// from the snapshot taken when it began, in the run's own batch); never more
// than were asked for.
export function progressView(
  requested: number,
  startedAt: number,
  knownIds: readonly string[],
  schedules: readonly ScheduleSummary[],
  knownBatchIds: readonly string[] = [],
): ProgressView {
  const n = requested;
  const counted = schedulesStoredSince(schedules, knownIds, knownBatchIds);
  const k = Math.min(counted.length, Math.max(0, n));
  let last = startedAt;
  for (const s of counted) {
    const t = parseTimestamp(s.created_at);
    if (t !== null && t > last) last = t;
  }
  const percent = n > 0 ? Math.min(100, (k / n) * 100) : 0;
  const done = k >= n;
  const phase = done
    ? 'Finalizando…'
    : k > 0
      ? 'Generando horario ' + (k + 1) + ' de ' + n + '…'
      : 'Generando primer horario de ' + n + '…';
  return { k, n, percent, done, phase, last, hint: k + '/' + n + ' horarios · sigue pudiendo explorar los ya generados' };
}

export type QualityMap = Record<string, { count?: number } | null | undefined> | null | undefined;

// Entries with a count above 0, in the object's own order.
export function brokenPreferences(quality: QualityMap): { key: string; count: number }[] {
  const out: { key: string; count: number }[] = [];
  for (const [key, entry] of Object.entries(quality ?? {})) {
    const count = Number(entry?.count ?? 0);
    if (count > 0) out.push({ key, count });
  }
  return out;
}

export function qualityTotal(quality: QualityMap): number {
  let total = 0;
  for (const entry of Object.values(quality ?? {})) {
    const c = Number(entry?.count ?? 0);
    if (Number.isFinite(c)) total += c;
  }
  return total;
}

export interface DiagnosisSuggestion {
  label: string;
  action: { type?: unknown; id?: unknown; resource?: unknown; tab?: unknown; entityId?: unknown } | null;
}

export interface DiagnosisConflict {
  message: string;
  suggestions: DiagnosisSuggestion[];
}

// The solver's diagnosis passes through unchecked: conflicts that are not a
// list, entries without a message text and suggestions without a label are
// left out rather than drawn half.
export function readConflicts(conflicts: unknown): DiagnosisConflict[] {
  if (!Array.isArray(conflicts)) return [];
  const out: DiagnosisConflict[] = [];
  for (const c of conflicts) {
    if (typeof c !== 'object' || c === null || typeof (c as { message?: unknown }).message !== 'string') continue;
    const raw = (c as { suggestions?: unknown }).suggestions;
    const suggestions: DiagnosisSuggestion[] = [];
    if (Array.isArray(raw)) {
      for (const s of raw) {
        if (typeof s !== 'object' || s === null || typeof (s as { label?: unknown }).label !== 'string') continue;
        const action = (s as { action?: unknown }).action;
        suggestions.push({
          label: (s as { label: string }).label,
          action: typeof action === 'object' && action !== null ? (action as DiagnosisSuggestion['action']) : null,
        });
      }
    }
    out.push({ message: (c as { message: string }).message, suggestions });
  }
  return out;
}

export interface NavRequest {
  tab: string;
  entityId?: string;
  resource?: string;
}

export function suggestionTarget(action: DiagnosisSuggestion['action']): NavRequest | null {
  if (!action) return null;
  const text = (v: unknown) => (typeof v === 'string' ? v : undefined);
  if (action.type === 'open_availability') {
    return { tab: 'availability', entityId: text(action.id), resource: text(action.resource) };
  }
  if (action.type === 'open_tab' && typeof action.tab === 'string') {
    return { tab: action.tab, entityId: text(action.entityId) };
  }
  return null;
}

// What a cancelled run leaves behind: the timetables it had already stored
// stay in the portfolio, and the user is told how many.
export function cancelledRunText(kept: number): string {
  if (kept === 0) return 'Generación cancelada: no llegó a guardarse ningún horario.';
  if (kept === 1) return 'Generación cancelada: se conserva el horario ya generado.';
  return 'Generación cancelada: se conservan los ' + kept + ' horarios ya generados.';
}
