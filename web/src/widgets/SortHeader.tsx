// The "Nombre" header that switches a table between its manual order and
// alphabetical order, and the per-table state behind it.
import { useCallback, useMemo, useState, type CSSProperties } from 'react';

export type SortMode = 'manual' | 'az';

export function SortHeader({ mode, onToggle, style }: { mode: SortMode; onToggle: () => void; style?: CSSProperties }) {
  const az = mode === 'az';
  return (
    <th style={style}>
      <button
        type="button"
        className={'th-sort' + (az ? ' on' : '')}
        title={az ? 'Orden alfabético (clic para volver al orden manual)' : 'Ordenar alfabéticamente'}
        onClick={onToggle}
      >
        Nombre <span className="th-sort-mark">{az ? '▲' : '↕'}</span>
      </button>
    </th>
  );
}

const collator = new Intl.Collator('es', { numeric: true });

export function sortByName<T extends { name: string }>(items: readonly T[]): T[] {
  return [...items].sort((a, b) => collator.compare(a.name, b.name));
}

export function useSortMode<T extends { name: string }>(items: readonly T[]) {
  const [mode, setMode] = useState<SortMode>('manual');
  const toggle = useCallback(() => setMode((m) => (m === 'manual' ? 'az' : 'manual')), []);
  const sorted = useMemo(() => (mode === 'az' ? sortByName(items) : (items as T[])), [items, mode]);
  return { mode, toggle, sorted };
}
