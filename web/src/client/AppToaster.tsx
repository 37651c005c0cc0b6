// The single host of toast notifications: renders what it wraps, then the
// toast service's host with the application's settings.
import type { ReactNode } from 'react';
import { Toaster } from 'sonner';

// Toasts stack from the bottom right corner: at the top right they sat over
// "⚡ Generar" and the timetable's day headers, which are always in sight.
// They start above the working chip and the repair-search chip that share
// that corner. A drop's verdict is no toast: the timetable page shows it
// above the grid, so nothing waiting for an answer lies over the week.
export const toastPosition = 'bottom-right';
export const toastOffset = { bottom: 72, right: 16 };

export function AppToaster({ children }: { children?: ReactNode }) {
  return (
    <>
      {children}
      <Toaster
        position={toastPosition}
        offset={toastOffset}
        richColors
        closeButton
        duration={5000}
        toastOptions={{ style: { maxWidth: 380 } }}
      />
    </>
  );
}

export { toast } from 'sonner';
