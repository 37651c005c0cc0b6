// The sidebar's recent projects: one row per entry, newest first; a click
// opens it, "×" takes it off the list. Entries that show the same name also
// show what tells their files apart.
import type { RecentProject } from '../store/state';
import { recentPlaces } from './recentPlaces';

export interface RecentListProps {
  entries: readonly RecentProject[];
  currentPath: string | null;
  onOpen: (path: string) => void;
  onRemove: (path: string) => void;
}

export function RecentList({ entries, currentPath, onOpen, onRemove }: RecentListProps) {
  const places = recentPlaces(entries);
  return (
    <div className="recent-list">
      {entries.length === 0 ? (
        <div className="recent-empty">Aún no hay proyectos guardados.</div>
      ) : (
        entries.map((entry, i) => (
          <div
            key={entry.path}
            role="button"
            tabIndex={0}
            className={'recent-item' + (entry.path === currentPath ? ' current' : '')}
            title={entry.path}
            onClick={() => onOpen(entry.path)}
            onKeyDown={(e) => {
              if (e.key === 'Enter' || e.key === ' ') {
                e.preventDefault();
                onOpen(entry.path);
              }
            }}
          >
            <span className="recent-text">
              <span className="recent-name">{entry.name}</span>
              {places[i] !== null && <span className="recent-where">{places[i]}</span>}
            </span>
            <button
              type="button"
              className="recent-x"
              title="Quitar de la lista"
              onClick={(e) => {
                e.stopPropagation();
                onRemove(entry.path);
              }}
            >
              ×
            </button>
          </div>
        ))
      )}
    </div>
  );
}
