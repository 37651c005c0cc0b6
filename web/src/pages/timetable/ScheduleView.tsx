// The "Horario" tab: the schedule view.
export function ScheduleView() {
  return <div className="page-pending" />;
}
