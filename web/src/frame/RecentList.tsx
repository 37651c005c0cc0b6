// The sidebar's recent projects: one row per entry, newest first; a click
// opens it, "×" takes it off the list. Entries that show the same name also
// show what tells their files apart.
//
// A row may go from under the pointer when it is pressed (its file is
// missing, or "×"). The window's engine reads an element's title only when
// the pointer moves, and keeps showing the last one it read after the
// element has gone, until the pointer moves again. So a pressed row holds
// back its titles until the pointer leaves it: a tremble of the hand during
// the click reads no title, and nothing is left to show over the empty place.
import { useState } from 'react';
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
  // The path of the row pressed last, until the pointer leaves it.
  const [pressed, setPressed] = useState<string | null>(null);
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
            title={pressed === entry.path ? undefined : entry.path}
            onPointerDown={() => setPressed(entry.path)}
            // A row that went while pressed had no leave: entering any row
            // (that one again, when its path comes back) ends the hold.
            onPointerEnter={() => setPressed(null)}
            onPointerLeave={() => setPressed((p) => (p === entry.path ? null : p))}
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
              title={pressed === entry.path ? undefined : 'Quitar de la lista'}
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
