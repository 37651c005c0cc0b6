// Measures the page as drawn, for tables that share their width by what
// their box and their content need: the inner width of a box, followed as
// the window resizes, and the widest of some elements inside it.
import { useLayoutEffect, useState } from 'react';

// 0 until the box is known.
export function useInnerWidth(el: HTMLElement | null): number {
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    if (!el) return;
    const measure = () => setWidth(el.clientWidth);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [el]);
  return width;
}

// The width of the widest element matching `selector` inside `el`, taken
// again after every drawing (0 when there is none). The elements must not
// take their width from the table's columns (no wrapping).
export function useWidest(el: HTMLElement | null, selector: string): number {
  const [widest, setWidest] = useState(0);
  useLayoutEffect(() => {
    if (!el) return;
    let w = 0;
    el.querySelectorAll<HTMLElement>(selector).forEach((x) => {
      w = Math.max(w, Math.ceil(x.getBoundingClientRect().width));
    });
    if (w !== widest) setWidest(w);
  });
  return widest;
}
