// A comma-separated list of features (lab, taller…) edited as one text. The
// text is the field's own while it is shown; leaving it commits the list.
import { useState } from 'react';
import { parseFeatures } from '../model/resourceTables';

export function FeaturesInput({ value, onCommit }: { value: readonly string[]; onCommit: (features: string[]) => void }) {
  const [text, setText] = useState(() => value.join(', '));
  return (
    <input
      type="text"
      className="field"
      placeholder="lab, taller…"
      value={text}
      onChange={(e) => setText(e.target.value)}
      onBlur={() => onCommit(parseFeatures(text))}
    />
  );
}
