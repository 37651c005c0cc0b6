// A single-choice control with a fuzzy search over its entries (name and id),
// used to choose the group, teacher or room a page works on. A close without a
// pick keeps the query for the next opening; a pick empties it.
import Fuse from 'fuse.js';
import { useDeferredValue, useEffect, useMemo, useRef, useState } from 'react';

export interface SearchSelectOption {
  id: string;
  name: string;
  warn?: boolean;
}

export interface SearchSelectProps {
  options: SearchSelectOption[];
  value: string | null | undefined;
  onChange: (id: string) => void;
  placeholder?: string;
  width?: number;
  emptyText?: string;
  disabled?: boolean;
  disabledLabel?: string;
}

export const searchThreshold = 0.4;
// Entries are laid out in pages as the list scrolls: a keystroke over a
// thousand entries redraws only what can be seen.
const listPage = 60;

export function buildSearchIndex(options: SearchSelectOption[]): Fuse<SearchSelectOption> {
  return new Fuse(options, {
    keys: [
      { name: 'name', weight: 1 },
      { name: 'id', weight: 1 },
    ],
    threshold: searchThreshold,
    ignoreLocation: true,
    isCaseSensitive: false,
    ignoreDiacritics: false,
    shouldSort: true,
  });
}

// Entries listed for a query: the hits best first (ties in option order), or
// every option when the query is only blanks.
export function searchOptions(
  index: Fuse<SearchSelectOption>,
  options: SearchSelectOption[],
  query: string,
): SearchSelectOption[] {
  if (query.trim() === '') return options;
  return index.search(query).map((r) => r.item);
}

export function SearchSelect({
  options,
  value,
  onChange,
  placeholder = 'Buscar…',
  width = 220,
  emptyText = 'Sin resultados',
  disabled = false,
  disabledLabel = '—',
}: SearchSelectProps) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [laidOut, setLaidOut] = useState(listPage);
  const searchField = useRef<HTMLInputElement>(null);
  // The field shows each key at once; the hits follow in a deferred render.
  const deferredQuery = useDeferredValue(query);
  // The index is built only while there is something to search for: a page
  // drawn again with a fresh list of options does not pay for it each time.
  const searching = deferredQuery.trim() !== '';
  const index = useMemo(() => (searching ? buildSearchIndex(options) : null), [options, searching]);
  const listed = useMemo(
    () => (index ? searchOptions(index, options, deferredQuery) : options),
    [index, options, deferredQuery],
  );
  const current = options.find((o) => o.id === value);

  useEffect(() => setLaidOut(listPage), [deferredQuery, open]);

  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(() => searchField.current?.focus(), 0);
    return () => clearTimeout(timer);
  }, [open]);

  const pick = (id: string) => {
    onChange(id);
    setOpen(false);
    setQuery('');
  };

  const shown = disabled ? disabledLabel : (current?.name ?? '—');
  return (
    <div className={'ss' + (open ? ' open' : '') + (disabled ? ' disabled' : '')} style={{ width }}>
      <button
        type="button"
        className="ss-trigger"
        aria-haspopup="listbox"
        aria-expanded={open}
        disabled={disabled}
        onClick={() => {
          if (!disabled) setOpen((o) => !o);
        }}
      >
        <span className="ss-current" title={shown}>
          {shown}
        </span>
        {current?.warn && <span className="ss-dot" aria-hidden="true" />}
        <span className="ss-caret" aria-hidden="true">
          ▾
        </span>
      </button>
      {open && (
        <>
          <div className="ss-overlay" onClick={() => setOpen(false)} />
          <div className="ss-panel" style={{ width }}>
            <input
              ref={searchField}
              className="field ss-search"
              placeholder={placeholder}
              value={query}
              onChange={(e) => setQuery(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Escape') {
                  e.preventDefault();
                  setOpen(false);
                } else if (e.key === 'Enter') {
                  e.preventDefault();
                  // The hits of the text in the field now: the list on show may
                  // still be the one of a shorter text when Enter follows the
                  // last key at once.
                  const text = e.currentTarget.value;
                  const hits = text === deferredQuery ? listed : searchOptions(index ?? buildSearchIndex(options), options, text);
                  if (hits.length > 0) pick(hits[0].id);
                }
              }}
            />
            <div
              className="ss-list"
              role="listbox"
              onScroll={(e) => {
                const el = e.currentTarget;
                if (laidOut < listed.length && el.scrollTop + el.clientHeight >= el.scrollHeight - 80) setLaidOut((n) => n + listPage * 2);
              }}
            >
              {listed.length === 0 ? (
                <div className="ss-empty muted">{emptyText}</div>
              ) : (
                listed.slice(0, laidOut).map((o) => (
                  <button
                    key={o.id}
                    type="button"
                    role="option"
                    aria-selected={o.id === value}
                    className={'ss-item' + (o.id === value ? ' active' : '')}
                    onClick={() => pick(o.id)}
                  >
                    {o.name}
                    {o.warn && <span className="ss-dot" aria-hidden="true" />}
                  </button>
                ))
              )}
            </div>
          </div>
        </>
      )}
    </div>
  );
}
