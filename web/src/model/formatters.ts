// Clock, duration and timestamp texts, and which timetables a run stored.
import type { ScheduleSummary } from '../client/records';

const two = (n: number) => String(n).padStart(2, '0');

export function formatClock(minutes: number): string {
  const h = Math.floor(minutes / 60) % 24;
  let m = Math.round(minutes % 60);
  let hh = h;
  if (m === 60) {
    m = 0;
    hh = (h + 1) % 24;
  }
  return two(((hh % 24) + 24) % 24) + ':' + two(m);
}

export function formatWallTime(ms: number | null | undefined): string {
  if (ms === null || ms === undefined || !Number.isFinite(ms) || ms < 0) return '';
  const s = ms / 1000;
  if (s < 60) {
    const shown = s < 10 ? s.toFixed(1) : String(Math.round(s));
    return shown.replace('.', ',') + ' s';
  }
  const total = Math.round(s);
  return Math.floor(total / 60) + ':' + two(total % 60);
}

export function parseTimestamp(text: string | null | undefined): number | null {
  if (text === null || text === undefined || text === '') return null;
  const rest = text.startsWith('@') ? text.slice(1) : text;
  if (rest.trim() === '') return null;
  const seconds = Number(rest);
  if (!Number.isFinite(seconds) || seconds <= 0) return null;
  return seconds * 1000;
}

export function formatBatchDate(text: string): string {
  const ms = parseTimestamp(text);
  if (ms === null) return text;
  const d = new Date(ms);
  return two(d.getDate()) + '/' + two(d.getMonth() + 1) + ' ' + two(d.getHours()) + ':' + two(d.getMinutes());
}

export function schedulesSince(schedules: readonly ScheduleSummary[], startMs: number): ScheduleSummary[] {
  return schedules.filter((s) => {
    const t = parseTimestamp(s.created_at);
    return t !== null && t >= startMs;
  });
}

// The timetables a generation run stored: solver timetables that were not
// there when the run began, in a batch that was not there either. Whole
// seconds of created_at cannot be compared with a millisecond start, so the
// run remembers the ids it found instead; a copy made by hand during the run
// (of a move, a repair or "Duplicar") is no timetable of the run, and it
// lies in the batch of the timetable it copies.
export function schedulesStoredSince(
  schedules: readonly ScheduleSummary[],
  knownIds: readonly string[],
  knownBatchIds: readonly string[] = [],
): ScheduleSummary[] {
  const known = new Set(knownIds);
  const knownBatches = new Set(knownBatchIds);
  return schedules.filter((s) => !known.has(s.id) && s.source !== 'fork' && !knownBatches.has(s.batch_id));
}
