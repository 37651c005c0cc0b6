// The first row of a table while a new entity is being named.
import { NameField } from './NameField';

export interface DraftRowProps {
  columns: number;
  placeholder?: string;
  onCreate: (name: string) => void;
  onCancel: () => void;
}

export function DraftRow({ columns, placeholder, onCreate, onCancel }: DraftRowProps) {
  return (
    <tr className="draft-row">
      <td>
        <NameField value="" required autoFocusSelect placeholder={placeholder} onCommit={onCreate} onCancel={onCancel} />
      </td>
      <td colSpan={columns - 1} className="draft-hint">
        Escribe un nombre y pulsa Intro ·{' '}
        <button
          type="button"
          className="draft-cancel"
          // Keeps the focus in the name field, so cancelling never shows the
          // empty-name error first.
          onPointerDown={(e) => e.preventDefault()}
          onMouseDown={(e) => e.preventDefault()}
          onClick={onCancel}
        >
          cancelar
        </button>
      </td>
    </tr>
  );
}
