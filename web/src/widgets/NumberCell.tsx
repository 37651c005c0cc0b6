// A number cell of the setup tables: it keeps the text typed and, every time
// it is left, hands over the number rule's value (null when empty).
import { useEffect, useRef, useState } from 'react';
import { numberRule } from '../model/resourceTables';

export interface NumberCellProps {
  value: number | null;
  onCommit: (value: number | null) => void;
  width: number;
  placeholder?: string;
  title?: string;
  ariaLabel?: string;
}

export function NumberCell({ value, onCommit, width, placeholder, title, ariaLabel }: NumberCellProps) {
  const [text, setText] = useState(value === null ? '' : String(value));
  const focused = useRef(false);
  // A stored value that the typed text already stands for keeps the text;
  // a value read back while the user types never overwrites the typing.
  useEffect(() => {
    if (!focused.current) setText((t) => (numberRule(t) === value ? t : value === null ? '' : String(value)));
  }, [value]);
  return (
    <input
      type="number"
      className="field"
      min={0}
      style={{ width }}
      placeholder={placeholder}
      title={title}
      aria-label={ariaLabel}
      value={text}
      onChange={(e) => setText(e.target.value)}
      onFocus={() => (focused.current = true)}
      onBlur={(e) => {
        focused.current = false;
        onCommit(numberRule(e.currentTarget.validity.badInput ? '' : text));
      }}
    />
  );
}
