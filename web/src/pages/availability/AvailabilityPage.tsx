// The "Disponibilidad" page.
export interface AvailabilityPageProps {
  focusId?: string;
  focusResource?: string;
}

export function AvailabilityPage(_: AvailabilityPageProps) {
  return <div className="page-pending" />;
}
