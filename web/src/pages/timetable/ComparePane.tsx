// One read-only timetable of a comparison: the active one from the
// snapshot, any other fetched once per id; a late answer is dropped.
import { memo, useEffect, useMemo, useState } from 'react';
import { api } from '../../client/api';
import { toast } from '../../client/AppToaster';
import { errorMessage } from '../../client/errors';
import type { ScheduleViewResult, StateSnapshot } from '../../client/records';
import { formatBatchDate } from '../../model/formatters';
import { timetableData, type ViewKind } from '../../model/timetableData';
import { TimetableGrid } from './TimetableGrid';

export interface ComparePaneProps {
  id: string;
  view: ViewKind;
  resourceId: string | null;
  snapshot: StateSnapshot;
}

function ComparePaneImpl({ id, view, resourceId, snapshot }: ComparePaneProps) {
  const isActive = id === snapshot.project.active_schedule_id;
  const summary = snapshot.schedules.find((s) => s.id === id);
  const [loaded, setLoaded] = useState<ScheduleViewResult | null>(null);

  useEffect(() => {
    if (isActive) return;
    let current = true;
    setLoaded(null);
    api.getScheduleView(id).then(
      (v) => {
        if (current) setLoaded(v);
      },
      (e: unknown) => {
        if (current) toast.error(errorMessage(e));
      },
    );
    return () => {
      current = false;
    };
  }, [id, isActive]);

  const data = useMemo(() => {
    if (isActive) return timetableData(snapshot, snapshot.active_context, snapshot.sessions);
    return loaded ? timetableData(snapshot, loaded.context, loaded.sessions) : null;
  }, [isActive, loaded, snapshot]);

  const title = summary
    ? (summary.label ?? 'Horario · ' + formatBatchDate(summary.created_at))
    : 'Horario';
  return (
    <div className={'cmp-pane' + (isActive ? ' active' : '')}>
      <div className="cmp-pane-head">
        <span className={'pf-dot' + (isActive ? ' on' : '')} />
        <span className="cmp-pane-title" title={title}>
          {title}
        </span>
        <span className="muted cmp-ro">solo lectura</span>
      </div>
      {data ? (
        <TimetableGrid view={view} resourceId={resourceId} data={data} readOnly />
      ) : (
        <div className="cmp-loading">
          <span className="spinner" /> Cargando horario…
        </div>
      )}
    </div>
  );
}

export const ComparePane = memo(ComparePaneImpl);
