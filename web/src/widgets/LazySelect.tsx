// A native choice list that lays out only its current entry until the user
// reaches for it (pointer over it, press, or keyboard focus); a table with a
// hundred of these then builds a few hundred elements instead of thousands.
// A name too long for the field ends in "…"; its tooltip holds the whole
// name (unless the caller gives a tooltip of its own). With `twoLines` the
// name shows over up to two lines in a box drawn over the native list, which
// still takes the pointer and the keyboard.
import { useState } from 'react';

export interface LazySelectProps {
  value: string | null;
  options: readonly { id: string; name: string }[];
  // The entry for none, first in the list; null when a choice is required.
  emptyLabel: string | null;
  onChange: (id: string | null) => void;
  className?: string;
  ariaLabel?: string;
  title?: string;
  twoLines?: boolean;
}

export function LazySelect({ value, options, emptyLabel, onChange, className = 'field', ariaLabel, title, twoLines = false }: LazySelectProps) {
  const [full, setFull] = useState(false);
  const current = value === null ? undefined : options.find((o) => o.id === value);
  const shown = full ? options : current ? [current] : [];
  const expand = () => {
    if (!full) setFull(true);
  };
  const select = (
    <select
      className={twoLines ? className + ' choice-select' : className}
      aria-label={ariaLabel}
      title={title ?? (current ? current.name : (emptyLabel ?? undefined))}
      value={value ?? ''}
      onPointerEnter={expand}
      onPointerDown={expand}
      onFocus={expand}
      onChange={(e) => onChange(e.target.value === '' ? null : e.target.value)}
    >
      {emptyLabel !== null && <option value="">{emptyLabel}</option>}
      {shown.map((o) => (
        <option key={o.id} value={o.id}>
          {o.name}
        </option>
      ))}
    </select>
  );
  if (!twoLines) return select;
  const warn = className.split(' ').includes('warn');
  return (
    <span className={'choice' + (warn ? ' warn' : '')}>
      <span className="choice-text" aria-hidden="true">
        {current ? current.name : (emptyLabel ?? '')}
      </span>
      {select}
    </span>
  );
}
