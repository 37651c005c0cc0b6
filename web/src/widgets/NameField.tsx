// A name input that commits when it loses the focus: trimmed, never empty
// when required, and only when it changed. Enter commits, Escape cancels.
import { useEffect, useRef, useState } from 'react';

export interface NameFieldProps {
  value: string;
  onCommit: (name: string) => void;
  required?: boolean;
  autoFocusSelect?: boolean;
  placeholder?: string;
  onCancel?: () => void;
}

export const nameRequiredText = 'El nombre es obligatorio';

export function NameField({ value, onCommit, required = false, autoFocusSelect = false, placeholder, onCancel }: NameFieldProps) {
  const [text, setText] = useState(value);
  const [error, setError] = useState(false);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (autoFocusSelect && input.current) {
      input.current.focus();
      input.current.select();
    }
    // Only when first shown.
  }, []);

  const commit = () => {
    const trimmed = text.trim();
    if (required && trimmed === '') {
      if (value.trim() !== '') {
        setText(value);
        return;
      }
      setError(true);
      return;
    }
    setError(false);
    if (trimmed !== value.trim()) onCommit(trimmed);
  };

  return (
    <div className="name-field">
      <input
        ref={input}
        type="text"
        className={'field' + (error ? ' invalid' : '')}
        value={text}
        title={text || undefined}
        placeholder={placeholder}
        onChange={(e) => {
          setText(e.target.value);
          if (error) setError(false);
        }}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === 'Enter') {
            e.preventDefault();
            e.currentTarget.blur();
          } else if (e.key === 'Escape') {
            e.preventDefault();
            if (onCancel) onCancel();
            else setText(value);
          }
        }}
      />
      {error && <div className="field-error">{nameRequiredText}</div>}
    </div>
  );
}
