// The portfolio panel's derived lists: batches newest first with their
// counts, the effective selection, the cards of a selection, the bar's
// summary, and where a warnings popover opens.
import type { BatchSummary, ScheduleSummary, StateSnapshot, ValidationIssue } from '../client/records';
import { parseTimestamp } from './formatters';

export function sortedBatches(batches: readonly BatchSummary[]): BatchSummary[] {
  return batches
    .map((b, i) => ({ b, i, t: parseTimestamp(b.created_at) ?? 0 }))
    .sort((x, y) => y.t - x.t || x.i - y.i)
    .map((x) => x.b);
}

export interface BatchEntry {
  batch: BatchSummary;
  count: number;
  restoreId: string | null;
}

export function batchEntries(batches: readonly BatchSummary[], schedules: readonly ScheduleSummary[]): BatchEntry[] {
  return sortedBatches(batches).map((batch) => {
    const mine = schedules.filter((s) => s.batch_id === batch.id);
    return { batch, count: mine.length, restoreId: mine.length ? mine[0].id : null };
  });
}

export type Selection = 'fav' | string | null;

export function effectiveSelection(selected: Selection, sorted: readonly BatchSummary[], favCount: number): Selection {
  if (selected === 'fav') return favCount > 0 ? 'fav' : (sorted[0]?.id ?? null);
  if (selected !== null && sorted.some((b) => b.id === selected)) return selected;
  return sorted[0]?.id ?? null;
}

export function cardsFor(selection: Selection, schedules: readonly ScheduleSummary[]): ScheduleSummary[] {
  if (selection === null) return [];
  if (selection === 'fav') {
    return schedules
      .filter((s) => s.favorite)
      .slice()
      .sort((a, b) => (a.created_at < b.created_at ? 1 : a.created_at > b.created_at ? -1 : 0));
  }
  const mine = schedules.filter((s) => s.batch_id === selection);
  return [...mine.filter((s) => s.favorite), ...mine.filter((s) => !s.favorite)];
}

export function countText(timetables: number, batches: number): string {
  return timetables + ' en ' + batches + ' lote' + (batches > 1 ? 's' : '');
}

// Top-left corner of a popover of the given size under (or above) its button.
export function popoverPosition(
  button: { left: number; right: number; top: number; bottom: number },
  size: { width: number; height: number },
  windowHeight: number,
): { left: number; top: number } {
  const left = Math.max(8, button.right - size.width);
  let top = button.bottom + 6;
  if (top + size.height > windowHeight - 8) top = Math.max(8, button.top - size.height - 6);
  return { left, top };
}

// Rename: what to send when editing ends, or null to send nothing.
export function renameToSend(draft: string, current: string | null): string | null {
  const next = draft.trim();
  return next !== '' && next !== (current ?? '') ? next : null;
}

// ----------------------------------------------------------- schedule view

export const maxCompared = 4;

export function comparisonIds(compare: readonly string[], snapshot: StateSnapshot): string[] {
  const known = new Set(snapshot.schedules.map((s) => s.id));
  const active = snapshot.project.active_schedule_id;
  let ids = compare.filter((id) => known.has(id));
  if (active && known.has(active)) ids = [active, ...ids.filter((id) => id !== active)];
  return ids.slice(0, maxCompared);
}

export function shownResource(viewResourceId: string | null, list: readonly { id: string }[]): string | null {
  if (viewResourceId && !viewResourceId.startsWith('__no_')) return viewResourceId;
  return list[0]?.id ?? null;
}

// Whose weeks the view can show: the lists of the setup the active timetable
// was generated with when it has one, else of the current setup.
export function viewList(snapshot: StateSnapshot, view: 'group' | 'teacher' | 'room'): readonly { id: string; name: string }[] {
  const active = snapshot.schedules.some((s) => s.id === snapshot.project.active_schedule_id);
  const source = (active && snapshot.active_context?.setup) || snapshot;
  return (view === 'group' ? source.groups : view === 'teacher' ? source.teachers : source.rooms) ?? [];
}

// The page shows timetables side by side, all read-only, when at least two
// are compared and a resource can be shown.
export function compareModeOn(
  snapshot: StateSnapshot | null,
  compare: readonly string[],
  view: 'group' | 'teacher' | 'room',
  viewResourceId: string | null,
): boolean {
  if (!snapshot || compare.length === 0) return false;
  return comparisonIds(compare, snapshot).length >= 2 && shownResource(viewResourceId, viewList(snapshot, view)) !== null;
}

export function scopeWord(scope: string): string {
  return scope === 'teacher' ? 'profesor' : scope === 'group' ? 'grupo' : scope === 'room' ? 'aula' : 'sesión';
}

export function issueTarget(issue: Pick<ValidationIssue, 'scope' | 'resource_id'>) {
  return { tab: 'activities', entityId: issue.resource_id, resource: issue.scope === 'session' ? 'activity' : issue.scope };
}
