// Where a dragged block ends up in a repair proposal: the cells its hours
// reach on the target's day, in the day's order, and whether the dragged
// hour is the one in the target (the block keeps its order around it) or the
// block had to cover the target from the other side.
import type { CascadeMove, StateSnapshot } from '../client/records';
import { effectivePeriods, effectivePeriodsOfGrid } from './gridModel';

export interface BlockLanding {
  target: { dayId: string; periodId: string };
  cells: { dayId: string; periodId: string }[];
  draggedInTarget: boolean;
}

export interface DraggedProposal {
  sessionId: string;
  dayId: string;
  periodId: string;
  cascade: { moves: CascadeMove[] } | null;
}

// Null when the dragged session is not part of a block, or when the proposal
// does not move a block of it onto the target's day.
export function blockLanding(snapshot: StateSnapshot | null, proposal: DraggedProposal): BlockLanding | null {
  if (!snapshot) return null;
  const dragged = snapshot.sessions.find((s) => s.id === proposal.sessionId);
  if (!dragged) return null;
  const activities = snapshot.active_context?.setup.activities ?? snapshot.activities;
  const block = activities.find((a) => a.id === dragged.activity_id)?.block_size ?? 1;
  if (block <= 1) return null;
  const moves = (proposal.cascade?.moves ?? []).filter(
    (m) => m.activity_id === dragged.activity_id && m.from_day === dragged.day_id && m.to_day === proposal.dayId && m.to_period,
  );
  if (moves.length < 2) return null;
  const grid = snapshot.active_context?.grid ?? null;
  const order = new Map<string, number>();
  (grid ? effectivePeriodsOfGrid(grid) : effectivePeriods(snapshot)).forEach((p, i) => order.set(p.id, i));
  const rank = (id: string) => order.get(id) ?? Number.MAX_SAFE_INTEGER;
  const periods = moves.map((m) => m.to_period as string).sort((a, b) => rank(a) - rank(b) || a.localeCompare(b));
  return {
    target: { dayId: proposal.dayId, periodId: proposal.periodId },
    cells: periods.map((periodId) => ({ dayId: proposal.dayId, periodId })),
    draggedInTarget: moves.some((m) => m.from_period === dragged.period_id && m.to_period === proposal.periodId),
  };
}

// The sentence the repair dialog shows under the moves.
export function blockLandingText(landing: BlockLanding, slotName: (dayId: string, periodId: string) => string): string {
  const names = landing.cells.map((c) => slotName(c.dayId, c.periodId));
  const list = names.length > 1 ? names.slice(0, -1).join(', ') + ' y ' + names[names.length - 1] : names[0];
  return landing.draggedInTarget
    ? 'El bloque queda en ' + list + '.'
    : 'Con tu sesión en ' + slotName(landing.target.dayId, landing.target.periodId) +
        ' el bloque no cabe en su orden; queda en ' + list + '.';
}
