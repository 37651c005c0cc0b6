// A segmented switch whose highlight slides under the chosen option; the
// knob is measured from the chosen button after layout and on resize.
import { useLayoutEffect, useRef, useState } from 'react';

export interface ModeToggleProps {
  mode: string;
  options: { id: string; label: string }[];
  onChange: (id: string) => void;
}

export function ModeToggle({ mode, options, onChange }: ModeToggleProps) {
  const group = useRef<HTMLDivElement>(null);
  const [knob, setKnob] = useState({ left: 0, width: 0 });

  useLayoutEffect(() => {
    const el = group.current;
    if (!el) return;
    const measure = () => {
      const button = [...el.querySelectorAll<HTMLButtonElement>('button[data-m]')].find((b) => b.dataset.m === mode);
      if (button) setKnob({ left: button.offsetLeft, width: button.offsetWidth });
    };
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [mode, options]);

  return (
    <div className="mode-toggle" role="group" aria-label="Modo de distribución" ref={group}>
      <span className="mode-toggle-knob" aria-hidden="true" style={{ left: knob.left, width: knob.width }} />
      {options.map((o) => (
        <button key={o.id} type="button" data-m={o.id} className={o.id === mode ? 'on' : undefined} onClick={() => onChange(o.id)}>
          {o.label}
        </button>
      ))}
    </div>
  );
}
