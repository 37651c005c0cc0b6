// The "Sesiones" page: the activities editor.
export interface ActivitiesEditorProps {
  focusId?: string;
  focusResource?: string;
}

export function ActivitiesEditor(_: ActivitiesEditorProps) {
  return <div className="page-pending" />;
}
