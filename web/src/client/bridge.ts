// Chooses the transport once, at start: the desktop window's message handler
// when it is there, otherwise the test host's loopback HTTP. Tests put a
// fake in its place.
import { DesktopTransport, desktopHandler } from './desktopTransport';
import { HttpTransport } from './httpTransport';
import type { Transport } from './transport';

let current: Transport | null = null;

export function transport(): Transport {
  if (!current) {
    const handler = desktopHandler();
    current = handler ? new DesktopTransport(handler) : new HttpTransport();
  }
  return current;
}

export function setTransport(t: Transport | null): void {
  current = t;
}
