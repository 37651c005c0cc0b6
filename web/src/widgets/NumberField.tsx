// A number input for a value the program holds (stored in the project, or a
// clamped count of the page): it keeps the text being typed while it has the
// focus, and once left it shows the value held, never a typed text that was
// read as something else ("-5" stored as 0 shows 0).
import { useEffect, useRef, useState, type InputHTMLAttributes } from 'react';

type InputProps = Omit<InputHTMLAttributes<HTMLInputElement>, 'type' | 'value' | 'onChange' | 'onFocus' | 'onBlur'>;

export interface NumberFieldProps<V extends number | null> extends InputProps {
  // The value held now.
  value: V;
  // How a typed text is read (an unreadable text comes as '').
  read: (text: string) => V;
  // Called with the read value on every edit, and on leaving the field. A
  // promise keeps the read value on show until the write ends; then the field
  // shows the value held (the old one when the write failed).
  onEdit?: (value: V) => unknown;
  onCommit?: (value: V) => unknown;
}

const shown = (v: number | null) => (v === null ? '' : String(v));

export function NumberField<V extends number | null>({ value, read, onEdit, onCommit, ...rest }: NumberFieldProps<V>) {
  // The typed text while focused; after leaving, the read value until the
  // value held is known. Null: show the value held.
  const [draft, setDraft] = useState<string | null>(null);
  const focused = useRef(false);
  const inFlight = useRef(0);
  // A new value read back while the field is not being typed in is shown.
  useEffect(() => {
    if (!focused.current) setDraft(null);
  }, [value]);
  const track = (result: unknown) => {
    inFlight.current++;
    void Promise.resolve(result)
      .catch(() => undefined)
      .then(() => {
        inFlight.current--;
        if (!focused.current && inFlight.current === 0) setDraft(null);
      });
  };
  return (
    <input
      {...rest}
      type="number"
      value={draft ?? shown(value)}
      onFocus={() => {
        focused.current = true;
      }}
      onChange={(e) => {
        const text = e.target.value;
        setDraft(text);
        if (onEdit) track(onEdit(read(e.currentTarget.validity.badInput ? '' : text)));
      }}
      onBlur={(e) => {
        focused.current = false;
        const text = e.currentTarget.validity.badInput ? '' : (draft ?? shown(value));
        const v = read(text);
        if (onCommit) track(onCommit(v));
        // Until the last write ends, the read value stands for what it wrote.
        setDraft(inFlight.current > 0 ? shown(v) : null);
      }}
    />
  );
}
