// The menu bar at the top of the window.
export interface MenuBarProps {
  onNavigate: (tab: string) => void;
}

export function MenuBar(_: MenuBarProps) {
  return <div className="menubar" />;
}
