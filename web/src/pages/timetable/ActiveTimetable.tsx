// The grid bound to the store's active timetable: drawn with the setup it
// was generated with when it has one, drops handed to the store's move, and
// the lock button through the lock toggle (held shut where the setup's own
// locks pin the session).
import { useCallback, useMemo } from 'react';
import { api } from '../../client/api';
import { toast } from '../../client/AppToaster';
import { errorMessage } from '../../client/errors';
import { timetableData, type ViewKind } from '../../model/timetableData';
import { useActions, useAppState } from '../../store';
import { TimetableGrid, setupLockKey } from './TimetableGrid';

export function useLockToggle() {
  const { refresh } = useActions();
  return useCallback(
    async (sessionId: string, locked: boolean) => {
      try {
        await api.setSessionLocked(sessionId, !locked);
        await refresh();
      } catch (e) {
        toast.error(errorMessage(e));
      }
    },
    [refresh],
  );
}

export function ActiveTimetable({ view, resourceId }: { view: ViewKind; resourceId: string | null }) {
  const { snapshot, gridLocked } = useAppState();
  const { relocateSession } = useActions();
  const toggleLock = useLockToggle();
  const data = useMemo(
    () => (snapshot ? timetableData(snapshot, snapshot.active_context, snapshot.sessions) : null),
    [snapshot],
  );
  const onRelocate = useCallback(
    (sessionId: string, dayId: string, periodId: string, swapWith: string | null) =>
      void relocateSession(sessionId, dayId, periodId, swapWith),
    [relocateSession],
  );
  const onToggleLock = useCallback((id: string, locked: boolean) => void toggleLock(id, locked), [toggleLock]);
  // The setup's own locks hold their sessions in every generation; their
  // padlock is not the user's to open (unlocking would only be undone).
  const locks = snapshot?.locks;
  const heldBySetup = useMemo(
    () => new Set((locks ?? []).map((l) => setupLockKey(l.activity_id, l.day_id, l.period_id))),
    [locks],
  );
  if (!data) return null;
  return (
    <TimetableGrid
      view={view}
      resourceId={resourceId}
      data={data}
      gridLocked={gridLocked}
      onRelocate={onRelocate}
      onToggleLock={onToggleLock}
      heldBySetup={heldBySetup}
    />
  );
}
