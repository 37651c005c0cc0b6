// A native colour picker with a button that clears the colour.
export function ColorInput({ value, onChange }: { value: string | null; onChange: (color: string | null) => void }) {
  return (
    <span className="color-input">
      <input
        type="color"
        className="color-field"
        value={value ?? '#4f7cff'}
        title={value ?? 'Sin color'}
        onInput={(e) => onChange((e.target as HTMLInputElement).value)}
        onChange={() => {}}
      />
      {value !== null && (
        <button type="button" className="color-clear" title="Quitar color" onClick={() => onChange(null)}>
          ×
        </button>
      )}
    </span>
  );
}
