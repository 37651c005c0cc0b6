// A number cell of the setup tables: every time it is left it hands over the
// number rule's value (null when empty, at most `max` when given), and then
// shows the stored value.
import { useMemo } from 'react';
import { cappedNumberRule, numberRule } from '../model/resourceTables';
import { NumberField } from './NumberField';

export interface NumberCellProps {
  value: number | null;
  onCommit: (value: number | null) => unknown;
  width: number;
  max?: number;
  placeholder?: string;
  title?: string;
  ariaLabel?: string;
}

export function NumberCell({ value, onCommit, width, max, placeholder, title, ariaLabel }: NumberCellProps) {
  const read = useMemo(() => (max === undefined ? numberRule : cappedNumberRule(max)), [max]);
  return (
    <NumberField
      className="field"
      min={0}
      max={max}
      style={{ width }}
      placeholder={placeholder}
      title={title}
      aria-label={ariaLabel}
      value={value}
      read={read}
      onCommit={onCommit}
    />
  );
}
