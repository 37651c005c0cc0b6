// A time-of-day field (hh:mm) with step buttons that Tab skips; commits on
// leaving the field, steps from the current value with the arrow keys.
import { useEffect, useState } from 'react';
import { dayLastMin } from '../model/gridModel';
import { formatClock } from '../model/formatters';
import { parseTimeInput, roundAndClamp } from '../model/timeInput';

export interface TimeFieldProps {
  value: number;
  step: number;
  onChange: (minutes: number) => void;
  className?: string;
  min?: number;
  max?: number;
  ariaLabel?: string;
}

export function TimeField({ value, step, onChange, className, min = 0, max = dayLastMin, ariaLabel }: TimeFieldProps) {
  const [text, setText] = useState(formatClock(value));
  useEffect(() => setText(formatClock(value)), [value]);

  const put = (minutes: number) => {
    const next = roundAndClamp(minutes, step, min, max);
    onChange(next);
    setText(formatClock(next));
  };

  const commit = () => {
    const parsed = parseTimeInput(text);
    if (parsed === null) {
      setText(formatClock(value));
      return;
    }
    put(parsed);
  };

  return (
    <span className="time-field">
      <input
        type="text"
        inputMode="numeric"
        size={5}
        className={className}
        aria-label={ariaLabel}
        value={text}
        onChange={(e) => setText(e.target.value)}
        onFocus={(e) => e.currentTarget.select()}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === 'Enter') e.currentTarget.blur();
          else if (e.key === 'ArrowUp') {
            e.preventDefault();
            put(value + step);
          } else if (e.key === 'ArrowDown') {
            e.preventDefault();
            put(value - step);
          }
        }}
      />
      <span className="time-spin">
        <button type="button" tabIndex={-1} aria-label="Subir" onClick={() => put(value + step)}>
          ▲
        </button>
        <button type="button" tabIndex={-1} aria-label="Bajar" onClick={() => put(value - step)}>
          ▼
        </button>
      </span>
    </span>
  );
}
