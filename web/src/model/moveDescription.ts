// The line that tells one pending move from another on its verdict: which
// session (subject and group) goes from which cell to which, and the session
// it swaps with.
import type { StateSnapshot } from '../client/records';
import { slotLabelResolver } from './slotLabels';

export interface MoveToDescribe {
  sessionId: string;
  dayId: string;
  periodId: string;
  swapWith: string | null;
}

export function moveDescription(snapshot: StateSnapshot | null, move: MoveToDescribe): string | null {
  if (!snapshot) return null;
  // Names as the active timetable was made, like the grid draws it.
  const setup = snapshot.active_context?.setup ?? null;
  const activities = setup?.activities ?? snapshot.activities;
  const subjects = setup?.subjects ?? snapshot.subjects;
  const groups = setup?.groups ?? snapshot.groups;
  const sessionName = (id: string): string | null => {
    const session = snapshot.sessions.find((s) => s.id === id);
    if (!session) return null;
    const activity = activities.find((a) => a.id === session.activity_id);
    if (!activity) return session.activity_id;
    const subject = subjects.find((s) => s.id === activity.subject_id)?.name ?? activity.id;
    const group = groups.find((g) => g.id === activity.group_id)?.name;
    return group ? subject + ' (' + group + ')' : subject;
  };
  const session = snapshot.sessions.find((s) => s.id === move.sessionId);
  const name = sessionName(move.sessionId);
  if (!session || name === null) return null;
  const cell = slotLabelResolver(snapshot);
  let text = name + ': ' + cell(session.day_id, session.period_id) + ' → ' + cell(move.dayId, move.periodId);
  const partner = move.swapWith ? sessionName(move.swapWith) : null;
  if (partner !== null) text += '; intercambio con ' + partner;
  return text;
}
