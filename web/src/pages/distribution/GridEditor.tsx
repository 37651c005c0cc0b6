// The "Distribución" page: the time-grid editor.
export function GridEditor() {
  return <div className="page-pending" />;
}
