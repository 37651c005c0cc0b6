// The zoom of the whole interface: one factor among seven levels, kept in
// local storage, applied by the desktop shell to its web view (the test host
// has none: there only the number and its listeners change). On a first
// start on a wide monitor the interface offers itself one enlargement.
import { transport } from '../client/bridge';
import { toast } from '../client/AppToaster';

export const zoomLevels = [0.8, 0.9, 1, 1.1, 1.25, 1.4, 1.6] as const;
export const zoomKey = 'vestrano.uiZoom';
export const autoOfferedKey = 'vestrano.uiZoom.autoOffered';
const offerLevel = 1.25;
const offerMinWidth = 2560;
const offerToastMs = 8000;

let current = 1;
const listeners = new Set<() => void>();

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function getZoom(): number {
  return current;
}

export function subscribeZoom(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

// The nearest level; of two equally near, the smaller.
export function snapZoom(x: number): number {
  let best: number = zoomLevels[0];
  for (const level of zoomLevels) {
    if (Math.abs(level - x) < Math.abs(best - x) - 1e-9) best = level;
  }
  return best;
}

function applyUiZoom(factor: number): void {
  current = factor;
  for (const l of [...listeners]) l();
  const t = transport();
  if (!t.inShell) return;
  t.setZoom(factor).catch((e) => console.warn('[uiZoom] setZoom falló:', e));
}

export function setUiZoom(x: number): void {
  const level = snapZoom(x);
  try {
    storage()?.setItem(zoomKey, String(level));
  } catch {
    // The choice holds until the page is loaded again.
  }
  applyUiZoom(level);
}

export function zoomIn(): void {
  setUiZoom(zoomLevels.find((l) => l > current + 1e-9) ?? zoomLevels[zoomLevels.length - 1]);
}

export function zoomOut(): void {
  const below = zoomLevels.filter((l) => l < current - 1e-9);
  setUiZoom(below.length > 0 ? below[below.length - 1] : zoomLevels[0]);
}

export function resetZoom(): void {
  setUiZoom(1);
}

export async function initUiZoom(): Promise<void> {
  const store = storage();
  let stored: string | null = null;
  try {
    stored = store?.getItem(zoomKey) ?? null;
  } catch {
    stored = null;
  }
  if (stored !== null && stored.trim() !== '' && Number.isFinite(Number(stored))) {
    applyUiZoom(snapZoom(Number(stored)));
    return;
  }
  applyUiZoom(1);
  let considered = true;
  try {
    considered = store ? store.getItem(autoOfferedKey) === '1' : true;
  } catch {
    considered = true;
  }
  const t = transport();
  if (considered || !t.inShell) return;
  try {
    store?.setItem(autoOfferedKey, '1');
  } catch {
    // Considered once all the same for this page load.
  }
  try {
    const monitor = await t.currentMonitor();
    if (monitor && monitor.scaleFactor === 1 && monitor.width >= offerMinWidth) {
      setUiZoom(offerLevel);
      toast('Interfaz ampliada al 125 % para adaptarse a tu pantalla.', {
        duration: offerToastMs,
        action: { label: 'Revertir', onClick: () => resetZoom() },
      });
    }
  } catch (e) {
    console.warn('[uiZoom] currentMonitor falló:', e);
  }
}

// For tests: back to the state of a fresh page.
export function resetZoomStateForTests(): void {
  current = 1;
  listeners.clear();
}
