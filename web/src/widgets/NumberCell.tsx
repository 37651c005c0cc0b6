// A number cell of the setup tables: every time it is left it hands over the
// number rule's value (null when empty), and then shows the stored value.
import { numberRule } from '../model/resourceTables';
import { NumberField } from './NumberField';

export interface NumberCellProps {
  value: number | null;
  onCommit: (value: number | null) => unknown;
  width: number;
  placeholder?: string;
  title?: string;
  ariaLabel?: string;
}

export function NumberCell({ value, onCommit, width, placeholder, title, ariaLabel }: NumberCellProps) {
  return (
    <NumberField
      className="field"
      min={0}
      style={{ width }}
      placeholder={placeholder}
      title={title}
      aria-label={ariaLabel}
      value={value}
      read={numberRule}
      onCommit={onCommit}
    />
  );
}
