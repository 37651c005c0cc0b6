// Keeps tooltips shut while a session is dragged. The window's engine opens
// an element's title when the pointer rests on it, also with a button held,
// and keeps it open after the drop until the pointer moves; a tooltip that
// is showing cannot be closed except by taking the title away. So the page's
// titles are taken off for the drag (and off any element drawn meanwhile)
// and given back at the first pointer movement after the drop.
const movedEnough = 1;

interface Hold {
  saved: Map<Element, string>;
  watch: MutationObserver | null;
  // Undoes the listeners waiting for the movement after a drop.
  disarm: (() => void) | null;
  // The latest drag: only its end gives the titles back.
  owner: object | null;
}

let hold: Hold | null = null;

function strip(h: Hold, el: Element) {
  const title = el.getAttribute('title');
  if (title === null) return;
  h.saved.set(el, title);
  el.removeAttribute('title');
}

function stripAll(h: Hold, root: ParentNode) {
  if (root instanceof Element) strip(h, root);
  for (const el of root.querySelectorAll('[title]')) strip(h, el);
}

function giveBack(h: Hold) {
  h.watch?.disconnect();
  h.disarm?.();
  for (const [el, title] of h.saved) {
    if (el.isConnected && !el.hasAttribute('title')) el.setAttribute('title', title);
  }
  if (hold === h) hold = null;
}

// Takes the titles off at the start of a drag; the routine it returns is
// called when the drag ends, with the pointer's position then.
export function holdTitlesForDrag(doc: Document = document): (x: number, y: number) => void {
  let h = hold;
  if (h) {
    // A new drag before the pointer moved after the last one: still held.
    h.disarm?.();
    h.disarm = null;
  } else {
    const fresh: Hold = { saved: new Map(), watch: null, disarm: null, owner: null };
    stripAll(fresh, doc);
    if (typeof MutationObserver !== 'undefined') {
      fresh.watch = new MutationObserver((records) => {
        for (const r of records) {
          if (r.type === 'attributes') strip(fresh, r.target as Element);
          else for (const n of r.addedNodes) if (n instanceof Element) stripAll(fresh, n);
        }
      });
      fresh.watch.observe(doc.documentElement, { subtree: true, childList: true, attributes: true, attributeFilter: ['title'] });
    }
    hold = h = fresh;
  }
  const held = h;
  const token = {};
  held.owner = token;
  let ended = false;
  return (x, y) => {
    if (ended || hold !== held || held.owner !== token) return;
    ended = true;
    const view = doc.defaultView ?? window;
    const onMove = (e: PointerEvent) => {
      if (Math.abs(e.clientX - x) >= movedEnough || Math.abs(e.clientY - y) >= movedEnough) giveBack(held);
    };
    const onPress = () => giveBack(held);
    view.addEventListener('pointermove', onMove);
    view.addEventListener('pointerdown', onPress);
    held.disarm = () => {
      view.removeEventListener('pointermove', onMove);
      view.removeEventListener('pointerdown', onPress);
    };
  };
}
