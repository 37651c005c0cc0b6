// A focusable mark whose bubble shows while the pointer is over it (or over
// an enclosing host, such as an over-limit pill) or while it has the focus.
// The bubble is drawn above the page, fixed to the window, so that no
// scrolling box around the mark (a table's) cuts it.
import { useEffect, useId, useLayoutEffect, useRef, useState, type CSSProperties, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { bubblePlace, type BubblePlace } from '../model/bubblePlace';

export interface HoverTipProps {
  // Classes of the focusable mark.
  className: string;
  // Its accessible name.
  label: string;
  // What the mark shows.
  mark: ReactNode;
  // Classes of the bubble besides `warn-tip-pop`.
  bubbleClass?: string;
  // An enclosing element whose hover also shows the bubble.
  hostSelector?: string;
  children: ReactNode;
}

export function HoverTip({ className, label, mark, bubbleClass, hostSelector, children }: HoverTipProps) {
  const anchor = useRef<HTMLSpanElement>(null);
  const [hovered, setHovered] = useState(false);
  const [focused, setFocused] = useState(false);
  const id = useId();
  useEffect(() => {
    const el = anchor.current;
    if (!el) return;
    const host = (hostSelector ? el.parentElement?.closest<HTMLElement>(hostSelector) : null) ?? el;
    const enter = () => setHovered(true);
    const leave = () => setHovered(false);
    host.addEventListener('pointerenter', enter);
    host.addEventListener('pointerleave', leave);
    return () => {
      host.removeEventListener('pointerenter', enter);
      host.removeEventListener('pointerleave', leave);
    };
  }, [hostSelector]);
  const open = hovered || focused;
  return (
    <span
      ref={anchor}
      className={className}
      tabIndex={0}
      aria-label={label}
      aria-describedby={open ? id : undefined}
      onFocus={() => setFocused(true)}
      onBlur={() => setFocused(false)}
    >
      {mark}
      {open && anchor.current && (
        <Bubble id={id} anchor={anchor.current} className={'warn-tip-pop floating' + (bubbleClass ? ' ' + bubbleClass : '')}>
          {children}
        </Bubble>
      )}
    </span>
  );
}

function Bubble({ id, anchor, className, children }: { id: string; anchor: HTMLElement; className: string; children: ReactNode }) {
  const bubble = useRef<HTMLSpanElement>(null);
  const [place, setPlace] = useState<BubblePlace | null>(null);
  useLayoutEffect(() => {
    const update = () => {
      if (!bubble.current) return;
      const b = bubble.current.getBoundingClientRect();
      setPlace(bubblePlace(anchor.getBoundingClientRect(), { width: b.width, height: b.height }, { width: window.innerWidth, height: window.innerHeight }));
    };
    update();
    window.addEventListener('scroll', update, true);
    window.addEventListener('resize', update);
    return () => {
      window.removeEventListener('scroll', update, true);
      window.removeEventListener('resize', update);
    };
  }, [anchor]);
  const style = {
    left: place?.left ?? 0,
    top: place?.top ?? 0,
    visibility: place ? 'visible' : 'hidden',
    '--arrow-x': (place?.arrowX ?? 0) + 'px',
  } as CSSProperties;
  return createPortal(
    <span ref={bubble} id={id} className={className + (place?.above ? ' above' : '')} role="tooltip" style={style}>
      {children}
    </span>,
    document.body,
  );
}
