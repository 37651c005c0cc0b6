// The "Preferencias" page.
export function PreferencesPage() {
  return <div className="page-pending" />;
}
